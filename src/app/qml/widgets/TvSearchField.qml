import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// A search field that a remote control can pass over: the arrow keys move
// across its frame without opening the on-screen keyboard; Select (or Enter)
// starts editing, Back or Escape ends it and keeps the text. While the text
// is not empty a clear button follows the frame.
Item {
    id: search

    property alias text: input.text
    property string hintText
    // True while the text field is in use.
    readonly property bool editing: _editing
    readonly property bool frameFocused: frame.activeFocus

    // Called with the text on every edit, and with "" when cleared.
    signal edited(string text)

    property bool _editing: false
    property bool _selectPressed: false
    property bool _keyboardSeen: false
    property bool _backPressed: false
    property bool _entering: false

    implicitWidth: 320
    implicitHeight: Math.max(frame.implicitHeight, clearHighlight.implicitHeight)

    function startEditing() {
        if (_editing && input.activeFocus) {
            OnScreenKeyboard.show()
            return
        }
        _editing = true
        _entering = true
        _keyboardSeen = false
        enterTimer.restart()
    }

    function stopEditing() {
        frame.forceActiveFocus(Qt.OtherFocusReason)
        OnScreenKeyboard.hide()
    }

    function clear() {
        frame.forceActiveFocus(Qt.OtherFocusReason)
        input.clear()
        search.edited("")
    }

    function _enterInput() {
        _entering = false
        input.forceActiveFocus(Qt.OtherFocusReason)
    }

    function _onFocusChange() {
        if (!frame.activeFocus)
            _selectPressed = false
        if (input.activeFocus)
            return
        _backPressed = false
        if (_editing && !_entering) {
            _editing = false
            _keyboardSeen = false
        }
    }

    function _isSelect(key) {
        return key === Qt.Key_Select || key === Qt.Key_Return || key === Qt.Key_Enter
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Item {
            id: frame
            objectName: "tv_search"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: input.implicitHeight
            activeFocusOnTab: true

            Keys.onPressed: (event) => {
                if (frame.activeFocus && search._isSelect(event.key)) {
                    search._selectPressed = true
                    event.accepted = true
                }
            }
            Keys.onReleased: (event) => {
                if (frame.activeFocus && search._isSelect(event.key) && !event.isAutoRepeat) {
                    event.accepted = true
                    if (search._selectPressed) {
                        search._selectPressed = false
                        search.startEditing()
                    }
                }
            }
            onActiveFocusChanged: focusSettle.restart()

            TextField {
                id: input
                objectName: "tv_search_input"
                anchors.fill: parent
                // Room for the search icon at the start side.
                leftPadding: LayoutMirroring.enabled ? 16 : 16 + 22 + 10
                rightPadding: LayoutMirroring.enabled ? 16 + 22 + 10 : 16
                placeholderText: search.hintText
                font.pixelSize: 16
                activeFocusOnTab: false
                EnterKey.type: Qt.EnterKeySearch
                inputMethodHints: Qt.ImhNoPredictiveText

                Keys.priority: Keys.BeforeItem
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
                        search._backPressed = true
                        event.accepted = true
                        return
                    }
                    const direction = DirectionalFocus.directionOfKey(event.key)
                    if (direction >= 0) {
                        const sideways = direction === DirectionalFocus.Left || direction === DirectionalFocus.Right
                        if (sideways && OnScreenKeyboard.visible)
                            return
                        event.accepted = true
                        if (!DirectionalFocus.move(input, direction))
                            search.stopEditing()
                        return
                    }
                    if (event.key === Qt.Key_Select)
                        event.accepted = true
                }
                Keys.onReleased: (event) => {
                    if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) {
                        event.accepted = true
                        if (search._backPressed)
                            search.stopEditing()
                        search._backPressed = false
                        return
                    }
                    const direction = DirectionalFocus.directionOfKey(event.key)
                    if (direction >= 0) {
                        const sideways = direction === DirectionalFocus.Left || direction === DirectionalFocus.Right
                        event.accepted = !(sideways && OnScreenKeyboard.visible)
                        return
                    }
                    if (event.key === Qt.Key_Select) {
                        event.accepted = true
                        if (!OnScreenKeyboard.visible)
                            OnScreenKeyboard.show()
                    }
                }

                onTextEdited: search.edited(text)
                onAccepted: search.stopEditing()
                onActiveFocusChanged: focusSettle.restart()
            }

            AppIcon {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 22
                color: PaletteScope.colors.textSecondary
            }

            // Until editing starts, a click on the field starts it instead of
            // reaching the text.
            MouseArea {
                anchors.fill: parent
                visible: !search._editing
                cursorShape: Qt.IBeamCursor
                onClicked: search.startEditing()
            }

            FocusRingPainter {
                anchors.fill: parent
                visible: frame.activeFocus && AppContext.focusHighlight.keyboard
                radius: 12
                outerColor: PaletteScope.colors.onBackground
                innerColor: PaletteScope.colors.background
            }
        }

        FocusHighlight {
            id: clearHighlight
            visible: input.length > 0
            radius: 24

            ToolButton {
                id: clearButton
                objectName: "tv_search_clear"
                implicitWidth: 48
                implicitHeight: 48
                onClicked: search.clear()

                // The ring comes from the FocusHighlight around it.
                background: Rectangle {
                    radius: 24
                    color: clearButton.down || clearButton.hovered
                           ? PaletteScope.colors.tint(PaletteScope.colors.textPrimary, 0.08,
                                                           PaletteScope.colors.background)
                           : "transparent"
                }

                AppIcon {
                    anchors.centerIn: parent
                    name: "clear"
                    size: 22
                    color: PaletteScope.colors.textPrimary
                }
            }
        }
    }

    // Focus moves come in two steps (out of one item, into the next): judge
    // them once they have settled.
    Timer {
        id: focusSettle
        interval: 0
        onTriggered: search._onFocusChange()
    }
    // The input takes the focus on the next turn of the event loop, after the
    // frame has handled the key that started editing.
    Timer {
        id: enterTimer
        interval: 0
        onTriggered: search._enterInput()
    }

    Connections {
        target: OnScreenKeyboard
        function onVisibleChanged() {
            if (!search._editing)
                return
            if (OnScreenKeyboard.visible)
                search._keyboardSeen = true
            else if (search._keyboardSeen && input.activeFocus)
                search.stopEditing()
        }
    }
}
