import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// A row of a settings card: icon, title and an optional subtitle, then an
// end icon (a chevron, the open-externally sign, or any `trailing` item).
ItemDelegate {
    id: row

    property string iconName
    property string title
    property string subtitle
    // The subtitle label's object name, for automation.
    property string subtitleName
    property color titleColor: colors.textPrimary
    property int titleWeight: Font.DemiBold
    property color subtitleColor: colors.textSecondary
    property int subtitleWeight: Font.Normal
    property color iconColor: colors.textSecondary
    // Any line icon ("chevron", "external" …), or "" for none.
    property string endIcon: "chevron"
    property real endIconSize: 20
    // A progress circle in place of the end icon.
    property bool busy: false
    readonly property appPalette colors: AppContext.theme.palette

    width: parent ? parent.width : implicitWidth
    // Drawn by the content below; here for assistive technology and automation.
    text: title
    horizontalPadding: 16
    verticalPadding: 12
    // Rows are reached with the keyboard and the remote too.
    focusPolicy: Qt.StrongFocus

    background: Item {
        implicitHeight: 56

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: row.colors.textPrimary
            opacity: row.down ? 0.10 : row.hovered ? 0.05 : 0
        }
        ControlFocusRing {
            control: row
            radius: 16
        }
    }

    contentItem: RowLayout {
        spacing: 16

        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            name: row.iconName
            size: 24
            color: row.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: row.title
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: row.titleWeight
                color: row.titleColor
            }
            Label {
                objectName: row.subtitleName
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: row.subtitleWeight
                color: row.subtitleColor
            }
        }
        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            visible: !row.busy && row.endIcon.length > 0
            name: row.endIcon
            size: row.endIconSize
            color: row.colors.textSecondary
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            visible: row.busy
            running: row.busy
        }
    }
}
