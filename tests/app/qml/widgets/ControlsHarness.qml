import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// Shows one group of controls at a time (`scene`) inside the application's
// root scope, so they get the theme exactly as the screens do.
AppScope {
    id: harness

    property string scene
    // Escape presses that no control took.
    property int escapesReached: 0
    property int activations: 0
    property var edits: []

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    width: 480
    height: 720

    Keys.onEscapePressed: harness.escapesReached++

    Loader {
        id: loader
        objectName: "scene_" + harness.scene
        anchors.fill: parent
        anchors.margins: 16
        sourceComponent: {
            switch (harness.scene) {
            case "buttons": return buttons
            case "inputs": return inputs
            case "selection": return selection
            case "navigation": return navigation
            case "surfaces": return surfaces
            case "dialog": return dialog
            case "brand": return brand
            case "logo": return logo
            case "shield": return shield
            case "skeleton": return skeleton
            case "error": return error
            case "focus": return focus
            case "exit": return exit
            case "tvsearch": return tvsearch
            case "popups": return popups
            default: return null
            }
        }
    }

    Component {
        id: buttons
        ColumnLayout {
            spacing: 12
            Button { objectName: "filled"; text: harness.tr("connect") }
            Button { objectName: "text_button"; flat: true; text: harness.tr("cancel") }
            OutlinedButton { objectName: "outlined"; text: harness.tr("retry") }
            RoundButton { objectName: "fab"; text: "+" }
            Button { objectName: "disabled"; enabled: false; text: harness.tr("disconnect") }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: inputs
        ColumnLayout {
            spacing: 12
            TextField { objectName: "field_empty"; Layout.fillWidth: true; placeholderText: harness.tr("username") }
            TextField { objectName: "field_filled"; Layout.fillWidth: true; text: harness.tr("password") }
            TextField { objectName: "field_disabled"; Layout.fillWidth: true; enabled: false; text: harness.tr("name") }
            ComboBox {
                objectName: "combo"
                Layout.fillWidth: true
                model: [harness.tr("light"), harness.tr("dark"), harness.tr("system")]
            }
            TextArea { objectName: "area"; Layout.fillWidth: true; text: harness.tr("signInSubtitle") }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: selection
        ColumnLayout {
            spacing: 8
            Switch { objectName: "switch_on"; checked: true; text: harness.tr("autoConnect") }
            Switch { objectName: "switch_off"; text: harness.tr("killSwitch") }
            Switch { objectName: "switch_disabled"; enabled: false; text: harness.tr("biometricLock") }
            CheckBox { objectName: "check_on"; checked: true; text: harness.tr("launchOnStartup") }
            CheckBox { objectName: "check_off"; text: harness.tr("notifications") }
            RadioButton { objectName: "radio_on"; checked: true; text: harness.tr("light") }
            RadioButton { objectName: "radio_off"; text: harness.tr("dark") }
            SwitchDelegate { objectName: "switch_row"; Layout.fillWidth: true; checked: true; text: harness.tr("notifications") }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: navigation
        ColumnLayout {
            spacing: 12
            ToolBar {
                objectName: "toolbar"
                Layout.fillWidth: true
                RowLayout {
                    anchors.fill: parent
                    ToolButton { objectName: "tool_button"; text: harness.tr("back") }
                    Label { objectName: "toolbar_title"; text: harness.tr("settings"); font: AppContext.theme.appBarTitle }
                }
            }
            ItemDelegate { objectName: "tile"; Layout.fillWidth: true; text: harness.tr("help") }
            ItemDelegate { objectName: "tile_selected"; Layout.fillWidth: true; highlighted: true; text: harness.tr("account") }
            Item { Layout.fillHeight: true }
            TabBar {
                objectName: "tabs"
                Layout.fillWidth: true
                TabButton { objectName: "tab_vpn"; text: harness.tr("vpn") }
                TabButton { objectName: "tab_account"; text: harness.tr("account") }
            }
        }
    }

    Component {
        id: surfaces
        ColumnLayout {
            spacing: 8
            Frame {
                objectName: "card"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    Label { objectName: "headline"; text: harness.tr("connected"); font: AppContext.theme.headlineLarge }
                    Label { objectName: "title"; text: harness.tr("connectionDuration"); font: AppContext.theme.titleMedium }
                    Label { objectName: "body"; text: harness.tr("autoConnectDesktopHint"); font: AppContext.theme.bodyMedium; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    Label {
                        objectName: "body_small"
                        text: harness.tr("version")
                        font: AppContext.theme.bodySmall
                        color: AppContext.theme.palette.textSecondary
                    }
                }
            }
            ProgressBar { objectName: "progress"; Layout.fillWidth: true; value: 0.6 }
            BusyIndicator { objectName: "busy"; running: false }
            Rectangle {
                objectName: "chip"
                implicitWidth: chipText.implicitWidth + 24
                implicitHeight: 32
                radius: 20
                color: AppContext.theme.palette.tint(AppContext.theme.palette.success)
                Label {
                    id: chipText
                    anchors.centerIn: parent
                    text: harness.tr("statusActive")
                    color: AppContext.theme.palette.onTint(AppContext.theme.palette.success)
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    // What lives outside the root scope: a dialog in the window's overlay and
    // a snack bar on the window's content item; and the blocked-account
    // banner, whose brand button sits on a surface.
    Component {
        id: popups
        Item {
            Dialog {
                objectName: "overlay_dialog"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: 360
                title: harness.tr("logout")
                Row {
                    width: parent.width
                    Rectangle { objectName: "dialog_first"; width: 40; height: 20 }
                    Rectangle { objectName: "dialog_second"; width: 40; height: 20 }
                }
                Component.onCompleted: open()
            }
            SnackBar {
                objectName: "window_snack"
                parent: harness.Window.contentItem
                Component.onCompleted: show(harness.tr("connected"), 60000)
            }
            // A list row's icon scrolled past the end of its clipped list.
            Item {
                objectName: "clipped_box"
                anchors.bottom: parent.bottom
                width: 60
                height: 20
                clip: true
                AppIcon { y: 24; name: "chevron"; size: 24; color: "red" }
            }
            VpnScreenBlockedBanner {
                anchors.left: parent.left
                anchors.right: parent.right
                title: harness.tr("accountExpiredTitle")
                message: harness.tr("accountExpiredMessage")
            }
        }
    }

    Component {
        id: dialog
        Item {
            Dialog {
                objectName: "dialog"
                anchors.centerIn: parent
                width: 360
                modal: true
                title: harness.tr("logout")
                standardButtons: Dialog.Ok | Dialog.Cancel
                Label { objectName: "dialog_body"; width: parent.width; text: harness.tr("logoutConfirm"); wrapMode: Text.Wrap }
                Component.onCompleted: open()
            }
        }
    }

    Component {
        id: brand
        ColumnLayout {
            spacing: 16
            BrandAppBar { objectName: "app_bar"; Layout.fillWidth: true }
            BrandTitle { objectName: "title"; Layout.fillWidth: true }
            BrandHeader { objectName: "header_row"; Layout.fillWidth: true }
            BrandHeader { objectName: "header_column"; Layout.fillWidth: true; vertical: true; emblemSize: 64 }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: logo
        ColumnLayout {
            spacing: 16
            BrandAppBar { objectName: "app_bar"; Layout.fillWidth: true }
            BrandLogo { objectName: "logo"; logoHeight: 34; maxWidth: 190 }
            BrandLogo { objectName: "logo_again"; logoHeight: 34; maxWidth: 190 }
            BrandBand {
                objectName: "band"
                Layout.fillWidth: true
                bandColor: AppContext.branding.logoToneKnown
                           ? AppContext.branding.logoBandColor(AppContext.theme.palette.background) || AppContext.theme.palette.surface
                           : AppContext.theme.palette.surface
                BrandHeader { width: parent.width; height: 80; logoHeight: 48 }
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: shield
        RowLayout {
            spacing: 16
            ShieldCheckMark { objectName: "shield_small"; size: 24 }
            ShieldCheckMark { objectName: "shield_large"; size: 96 }
            Item { Layout.fillWidth: true }
        }
    }

    Component {
        id: skeleton
        ColumnLayout {
            spacing: 0
            SkeletonLoader { objectName: "skeleton_profile"; Layout.fillWidth: true; kind: "profile" }
            SkeletonLoader { objectName: "skeleton_list"; Layout.fillWidth: true; kind: "listItem"; count: 2 }
            SkeletonLoader { objectName: "skeleton_card"; Layout.fillWidth: true; kind: "card" }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: error
        ErrorRetryWidget {
            message: harness.tr("couldNotLoadServers")
            onRetry: harness.activations++
        }
    }

    Component {
        id: focus
        ColumnLayout {
            spacing: 16
            RowLayout {
                spacing: 16
                DpadActivatable {
                    objectName: "activatable"
                    radius: 12
                    label: harness.tr("connect")
                    onActivated: harness.activations++
                    Rectangle {
                        implicitWidth: 160
                        implicitHeight: 56
                        radius: 12
                        color: AppContext.theme.palette.surfaceMuted
                        Label { anchors.centerIn: parent; text: harness.tr("connect") }
                    }
                }
                FocusHighlight {
                    objectName: "highlight"
                    radius: 12
                    Button {
                        objectName: "highlighted_button"
                        text: harness.tr("settings")
                        onClicked: harness.activations++
                    }
                }
            }
            Switch { objectName: "focus_switch"; text: harness.tr("autoConnect") }
            RowLayout {
                spacing: 16
                FocusRing {
                    objectName: "ring_square"
                    show: true
                    radius: 2
                    Rectangle { implicitWidth: 120; implicitHeight: 48; color: AppContext.theme.palette.brand }
                }
                FocusRing {
                    objectName: "ring_round"
                    show: true
                    radius: 24
                    Rectangle { implicitWidth: 120; implicitHeight: 48; radius: 24; color: AppContext.theme.palette.brand }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: exit
        ColumnLayout {
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                DpadTextFieldExit {
                    objectName: "exit"
                    Layout.fillWidth: true
                    TextField { objectName: "exit_field"; text: "hello" }
                }
                Button { objectName: "right_button"; text: harness.tr("connect") }
            }
            Button { objectName: "below_button"; text: harness.tr("cancel") }
            Item { Layout.fillHeight: true }
        }
    }

    Component {
        id: tvsearch
        ColumnLayout {
            spacing: 16
            Button { objectName: "above_button"; text: harness.tr("connect") }
            TvSearchField {
                objectName: "tv_field"
                Layout.fillWidth: true
                hintText: harness.tr("searchServers")
                onEdited: (text) => harness.edits = harness.edits.concat([text])
            }
            Button { objectName: "below_button"; text: harness.tr("cancel") }
            Item { Layout.fillHeight: true }
        }
    }
}
