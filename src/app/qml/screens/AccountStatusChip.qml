import QtQuick
import CorvaneStyle
import Corvane

// The account's status as a pill: the palette's tint of the status colour
// with its matching ink (active: success, expired: danger, otherwise the
// secondary text colour).
Rectangle {
    id: chip

    property string status
    readonly property appPalette colors: AppContext.theme.palette
    readonly property color statusColor: status === "active" ? colors.success
                                         : status === "expired" ? colors.danger : colors.textSecondary

    objectName: "account_status"
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: 20
    color: colors.tint(statusColor)

    // The inspector reads the chip's text from here.
    property alias text: label.text

    Label {
        id: label
        anchors.centerIn: parent
        text: AppContext.l10n.tr(AccountFormat.statusKey(chip.status), AppContext.l10n.revision)
        font.pixelSize: 13
        font.weight: Font.Bold
        color: chip.colors.onTint(chip.statusColor)
    }
}
