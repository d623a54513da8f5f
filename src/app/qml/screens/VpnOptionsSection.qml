import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The auto-connect and kill switch options of the connection settings. The
// rules (which rows, which hints, one change at a time, the question before a
// reconnect) live in VpnOptionsForm; this section draws them.
Item {
    id: section

    // The family of system VPN control; follows the system control unless set.
    property alias kind: form.kind
    // A desktop host shows no kill switch row (for the `ios` and `desktop`
    // kinds) unless its tunnels enforce one.
    property alias desktop: form.desktop
    readonly property alias busy: form.busy

    readonly property appPalette colors: PaletteScope.colors

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    // One message at a time, while the section is on screen.
    function say(key) {
        if (section.visible)
            snack.show(tr(key), 5000)
    }

    implicitWidth: 400
    implicitHeight: card.height

    VpnOptionsForm {
        id: form
        settings: AppContext.settings
        vpnNotifier: AppContext.vpnNotifier
        vpnState: AppContext.vpnState
        haptics: AppContext.haptics
        hostEnforcesKillSwitch: AppContext.tunnelEnforcesKillSwitch
        onMessage: (key) => section.say(key)
        onReconnectQuestion: {
            reconnectDialog.result = Dialog.Rejected
            reconnectDialog.open()
        }
    }

    Rectangle {
        id: card
        x: 16
        width: section.width - 32
        height: rows.implicitHeight
        radius: 16
        color: section.colors.surface
        border.width: 1
        border.color: section.colors.border
        clip: true

        Column {
            id: rows
            width: parent.width

            FocusHighlight {
                width: parent.width
                radius: 16

                VpnOptionSwitchRow {
                    objectName: "settings_auto_connect"
                    iconName: "renew"
                    title: section.tr("autoConnect")
                    hint: section.tr(form.autoConnectHint)
                    hintName: "settings_auto_connect_hint"
                    checked: form.autoConnect
                    enabled: !form.busy
                    onToggled: {
                        form.setAutoConnect(checked)
                        checked = Qt.binding(() => form.autoConnect)
                    }
                }
            }

            Item {
                width: parent.width
                height: 1
                visible: form.killSwitchRow !== VpnOptionsForm.KillSwitchRow.none

                Rectangle {
                    objectName: "settings_kill_switch_divider"
                    anchors.left: parent.left
                    anchors.leftMargin: 56
                    anchors.right: parent.right
                    height: 1
                    color: section.colors.border
                }
            }

            Loader {
                width: parent.width
                active: form.killSwitchRow !== VpnOptionsForm.KillSwitchRow.none
                sourceComponent: form.killSwitchRow === VpnOptionsForm.KillSwitchRow.toggle ? killSwitchToggle
                                                                                             : killSwitchInfo
            }
        }
    }

    // The 6.4 linter does not see this file's ids inside its components; they do at run time.
    // qmllint disable unqualified
    Component {
        id: killSwitchToggle

        FocusHighlight {
            radius: 16

            VpnOptionSwitchRow {
                objectName: "settings_kill_switch"
                iconName: "shield"
                title: section.tr("killSwitch")
                hint: section.tr(form.killSwitchHint)
                hintName: "settings_kill_switch_hint"
                checked: form.killSwitch
                enabled: !form.busy
                onToggled: {
                    form.setKillSwitch(checked)
                    checked = Qt.binding(() => form.killSwitch)
                }
            }
        }
    }

    // The system keeps the kill switch: say so, and open its settings when it has them.
    Component {
        id: killSwitchInfo

        FocusHighlight {
            radius: 16

            AbstractButton {
                id: infoRow
                objectName: "settings_kill_switch"
                enabled: form.hasVpnSettings
                focusPolicy: Qt.StrongFocus
                horizontalPadding: 16
                verticalPadding: 12
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                Accessible.name: section.tr("killSwitch")
                onClicked: form.openSystemSettings()

                background: Rectangle {
                    radius: 16
                    color: section.colors.textPrimary
                    opacity: infoRow.pressed ? 0.10 : infoRow.hovered ? 0.05 : 0
                }

                contentItem: RowLayout {
                    spacing: 16

                    AppIcon {
                        Layout.alignment: Qt.AlignVCenter
                        name: "shield"
                        size: 24
                        color: section.colors.textSecondary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            Layout.fillWidth: true
                            text: section.tr("killSwitch")
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: section.colors.textPrimary
                        }
                        Label {
                            objectName: "settings_kill_switch_hint"
                            Layout.fillWidth: true
                            text: section.tr(form.killSwitchHint)
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.ProportionalHeight
                            lineHeight: 1.35
                            font.pixelSize: 13
                            color: section.colors.textSecondary
                        }
                        Label {
                            objectName: "settings_open_vpn_settings"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            visible: form.hasVpnSettings
                            text: section.tr("openSystemVpnSettings")
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: section.colors.accent
                        }
                    }
                    AppIcon {
                        Layout.alignment: Qt.AlignVCenter
                        visible: form.hasVpnSettings
                        name: "external"
                        size: 18
                        color: section.colors.textSecondary
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    Dialog {
        id: reconnectDialog
        objectName: "kill_switch_reconnect_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 48)
        modal: true
        title: section.tr("killSwitchReconnectTitle")
        // Anything but the reconnect button, Escape and a tap outside included, is a "no".
        onClosed: form.answerReconnect(result === Dialog.Accepted)
        onOpened: reconnectButton.forceActiveFocus(Qt.PopupFocusReason)

        // The kill switch row that asked has the focus again once it closes.
        readonly property PopupFocusReturn focusReturn: PopupFocusReturn {
            popup: reconnectDialog
        }

        Label {
            width: parent.width
            text: section.tr("killSwitchReconnectBody")
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: section.colors.textPrimary
        }

        footer: DialogButtonBox {
            // Enter presses the focused button here too (the window's scope
            // does not see keys inside a popup).
            Keys.onPressed: (event) => {
                if (KeyActivation.isActivationKey(event.key) && !event.isAutoRepeat)
                    event.accepted = KeyActivation.activate(reconnectDialog.parent ? reconnectDialog.parent.Window.activeFocusItem : null)
            }

            Button {
                objectName: "kill_switch_cancel"
                flat: true
                text: section.tr("cancel")
                onClicked: reconnectDialog.reject()
            }
            Button {
                id: reconnectButton
                objectName: "kill_switch_reconnect"
                text: section.tr("reconnect")
                onClicked: reconnectDialog.accept()
            }
        }
    }

    SnackBar {
        id: snack
        objectName: "vpn_options_message"
        parent: section.Window.contentItem ? section.Window.contentItem : section
    }
}
