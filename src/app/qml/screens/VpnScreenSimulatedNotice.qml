import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One line under the card when the host only simulates tunnels (a demo
// without the tunnel service), so nobody takes the demo for protection.
RowLayout {
    id: notice

    readonly property appPalette colors: AppContext.theme.palette

    objectName: "vpn_simulated_notice"
    spacing: 8

    AppIcon {
        Layout.alignment: Qt.AlignTop
        name: "info"
        size: 18
        color: notice.colors.textSecondary
    }
    Label {
        objectName: "vpn_simulated_notice_text"
        Layout.fillWidth: true
        text: AppContext.l10n.tr("simulatedTunnel", AppContext.l10n.revision)
        color: notice.colors.textSecondary
        wrapMode: Text.Wrap
    }
}
