import QtQuick
import CorvaneStyle
import Corvane

// The home screen of a signed-in user: the connection card, the two quick
// switches and the provider's servers, searchable and filterable by region.
// Windows narrower than 720 get one scrolling column
// (VpnScreenSingleColumn); wider ones and televisions get two panes
// (VpnScreenTwoPane). What the screen decides lives in VpnScreenState.
Page {
    id: page

    // Set by the navigation stack.
    property string path

    readonly property bool tv: AppContext.isTv
    // Chosen again on every change of the window's width.
    readonly property bool twoPane: vpnScreen.twoPane(page.Window.width, page.tv)

    // Which layout is loaded: "", "single" or "two".
    property string _shownLayout

    function showLayout() {
        const wanted = page.twoPane ? "two" : "single"
        if (wanted === page._shownLayout)
            return
        page._shownLayout = wanted
        // The search text and everything else live in the state, so a new
        // layout starts where the old one was.
        layout.setSource(page.twoPane ? "VpnScreenTwoPane.qml" : "VpnScreenSingleColumn.qml",
                         { screenState: vpnScreen })
    }

    objectName: path
    title: AppContext.l10n.tr("vpn", AppContext.l10n.revision)

    background: Rectangle {
        color: PaletteScope.colors.background
    }

    header: BrandAppBar {
        visible: !page.tv
        height: visible ? implicitHeight : 0
    }

    // The connection card takes the focus when the screen is entered.
    function takeInitialFocus() {
        TvNavigation.takeInitialFocus(layout.item)
    }

    onTwoPaneChanged: showLayout()
    Component.onCompleted: showLayout()

    VpnScreenState {
        id: vpnScreen
        vpnState: AppContext.vpnState
        servers: AppContext.vpnServers
        userProfile: AppContext.userProfile
        userPosition: AppContext.userPosition
        vpnNotifier: AppContext.vpnNotifier
        l10n: AppContext.l10n
        haptics: AppContext.haptics
        api: AppContext.api
        dataDir: AppContext.dataDir
        launchEntry: AppContext.launchOnStartup
        tunnelSimulated: AppContext.tunnelSimulated
        onConnectErrorShown: (text) => errorBar.show(text, 6000, "#C62828", "white")
    }

    Loader {
        id: layout
        anchors.fill: parent
    }

    SnackBar {
        id: errorBar
        objectName: "vpn_connect_error"
    }
}
