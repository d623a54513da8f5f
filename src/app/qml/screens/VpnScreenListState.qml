import QtQuick
import CorvaneStyle
import Corvane

// What the server list area shows instead of rows: a progress indicator
// while the catalogue loads, the error with a retry button when it could not
// be loaded, and a note when no server is left: in the flat list (one
// region), or when a search in all regions matches none.
// Nothing (height 0) when the rows speak for themselves.
Item {
    id: area

    required property VpnScreenState screenState
    // The height the error and the empty note fill.
    property real availableHeight: 300
    readonly property appPalette colors: PaletteScope.colors
    readonly property string mode: screenState.serversLoading ? "loading"
                                   : screenState.serversFailed ? "failed"
                                   : screenState.serverList.serverCount === 0
                                     && (!screenState.serverList.grouped || screenState.serverList.query.length > 0) ? "empty"
                                   : ""

    implicitHeight: mode === "loading" ? busy.height + 80
                    : mode === "" ? 0
                    : availableHeight

    BusyIndicator {
        id: busy
        objectName: "vpn_servers_loading"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        visible: area.mode === "loading"
        running: visible
    }

    ErrorRetryWidget {
        anchors.fill: parent
        visible: area.mode === "failed"
        message: AppContext.l10n.tr("couldNotLoadServers", AppContext.l10n.revision)
        icon: "server"
        onRetry: area.screenState.retryServers()
    }

    Column {
        objectName: "vpn_no_servers_in_region"
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        visible: area.mode === "empty"

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "server"
            size: 48
            color: area.colors.textSecondary
        }
        Label {
            objectName: "vpn_no_servers_in_region_text"
            width: parent.width
            text: AppContext.l10n.tr(area.screenState.serverList.grouped ? "noServersMatch" : "noServersInRegion",
                                     AppContext.l10n.revision)
            color: area.colors.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
