import QtQuick
import CorvaneStyle
import Corvane

// The server search of the desktop layouts: a search icon before the text
// and, while there is text, a clear button after it. `exitWithArrows` lets
// Up, Down and Right (at the end of the text) move the focus out of it.
Item {
    id: search

    property alias text: field.text
    property string hintText
    property bool exitWithArrows: false
    readonly property appPalette colors: PaletteScope.colors

    // Every edit, and "" when cleared.
    signal edited(string text)

    // Typing that began elsewhere (on the server list) goes on here.
    function typeOn(typed) {
        field.forceActiveFocus(Qt.OtherFocusReason)
        field.insert(field.length, typed)
        field.cursorPosition = field.length
        search.edited(field.text)
    }

    implicitHeight: field.implicitHeight

    TextField {
        id: field
        objectName: "vpn_search_field"
        anchors.fill: parent
        // Room for the search icon at the start and the clear button at the
        // end; Qt does not swap paddings in right-to-left layouts, so we do.
        readonly property real startPadding: 16 + 22 + 10
        readonly property real endPadding: clearHighlight.visible ? 8 + clearHighlight.width + 8 : 16
        leftPadding: LayoutMirroring.enabled ? endPadding : startPadding
        rightPadding: LayoutMirroring.enabled ? startPadding : endPadding
        placeholderText: search.hintText
        EnterKey.type: Qt.EnterKeySearch
        inputMethodHints: Qt.ImhNoPredictiveText
        Accessible.name: search.hintText

        onTextEdited: search.edited(text)
    }

    TextFieldExitFilter {
        target: search.exitWithArrows ? field : null
    }

    AppIcon {
        objectName: "vpn_search_icon"
        x: LayoutMirroring.enabled ? parent.width - width - 16 : 16
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 22
        color: search.colors.textSecondary
    }

    FocusHighlight {
        id: clearHighlight
        x: LayoutMirroring.enabled ? 8 : parent.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        visible: field.length > 0

        ToolButton {
            id: clearButton
            objectName: "vpn_search_clear"
            anchors.fill: parent
            focusPolicy: Qt.StrongFocus
            onClicked: {
                field.clear()
                search.edited("")
            }

            contentItem: Item {
                AppIcon {
                    anchors.centerIn: parent
                    name: "clear"
                    size: 20
                    color: search.colors.textSecondary
                }
            }
            background: Rectangle {
                radius: 20
                color: clearButton.down || clearButton.hovered
                       ? search.colors.tint(search.colors.textPrimary, 0.08, search.colors.surfaceMuted)
                       : "transparent"
            }
        }
    }
}
