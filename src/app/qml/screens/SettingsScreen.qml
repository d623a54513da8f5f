import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The user's settings in sections: appearance, connection, notifications,
// security, about and account. As a route it has a back button; embedded in
// the television shell it has none.
Page {
    id: page

    // Set by the navigation stack.
    property string path
    property bool embedded: false
    readonly property appPalette colors: AppContext.theme.palette

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    function themeModeLabel(mode) {
        return tr(mode === "light" ? "light" : mode === "dark" ? "dark" : "system")
    }

    function toast(text) {
        snack.show(text, 4000)
    }

    function chooseTheme(mode) {
        AppContext.settings.setThemeMode(mode)
        themeDialog.close()
    }

    // The texts follow the settings at once; saving runs behind.
    function chooseLanguage(code) {
        AppContext.settings.setLocale(code)
        languageDialog.close()
    }

    objectName: path.length > 0 ? path : "settings_screen"
    title: tr("settings")

    background: Rectangle {
        color: page.colors.background
    }

    header: ScreenAppBar {
        objectName: "settings_app_bar"
        title: page.tr("settings")
        showBack: !page.embedded
        backName: "settings_back"
        backTooltip: page.tr("back")
        onBack: AppContext.router.pop()
    }

    SettingsScreenState {
        id: screen
        auth: AppContext.auth
        router: AppContext.router
        biometrics: AppContext.biometrics
        haptics: AppContext.haptics
        settings: AppContext.settings
        updates: AppContext.updates
        prompt: AppContext.updatePrompt
        onUpdateCheckResult: (key) => page.toast(page.tr(key))
        Component.onCompleted: {
            setAuthenticationReason(page.tr("authenticateToAccess"))
            loadBiometricState()
        }
    }

    Flickable {
        id: scroller
        objectName: "settings_list"
        anchors.fill: parent
        contentHeight: sections.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: sections
            y: 8
            width: scroller.width

            SettingsSectionHeader {
                width: parent.width
                text: page.tr("appearance")
            }
            SettingsCardFrame {
                delay: 50
                SettingsRow {
                    objectName: "settings_theme"
                    iconName: "palette"
                    title: page.tr("theme")
                    subtitle: page.themeModeLabel(AppContext.settings.themeMode)
                    onClicked: themeDialog.open()
                }
                SettingsDivider {}
                SettingsRow {
                    objectName: "settings_language"
                    iconName: "language"
                    title: page.tr("language")
                    subtitle: page.tr(AppContext.l10n.locale === "ar" ? "arabic" : "english")
                    onClicked: languageDialog.open()
                }
            }

            Item { width: 1; height: 8 }
            SettingsSectionHeader {
                width: parent.width
                text: page.tr("connection")
                reveal.delay: 75
            }
            VpnOptionsSection {
                objectName: "settings_vpn_options"
                width: parent.width
                desktop: true
                opacity: optionsFade.value
                Reveal { id: optionsFade; delay: 100; duration: 300 }
            }

            Item { width: 1; height: 8 }
            SettingsSectionHeader {
                width: parent.width
                text: page.tr("notifications")
                reveal.delay: 100
            }
            SettingsCardFrame {
                delay: 150
                SwitchDelegate {
                    id: notificationsSwitch
                    objectName: "settings_notifications"
                    width: parent.width
                    horizontalPadding: 16
                    verticalPadding: 12
                    focusPolicy: Qt.StrongFocus
                    checked: AppContext.settings.notificationsEnabled
                    Accessible.name: page.tr("notifications")
                    onToggled: {
                        checked = Qt.binding(() => AppContext.settings.notificationsEnabled)
                        screen.toggleNotifications()
                    }
                    background: Item {
                        implicitHeight: 56
                        ControlFocusRing { control: notificationsSwitch; radius: 16 }
                    }
                    contentItem: SwitchRowContent {
                        indicatorWidth: notificationsSwitch.indicator ? notificationsSwitch.indicator.width : 0
                        iconName: "bell"
                        title: page.tr("notifications")
                        subtitle: page.tr("notificationsAlertHint")
                        subtitleName: "settings_notifications_hint"
                    }
                }
            }

            Item { width: 1; height: 8 }
            SettingsSectionHeader {
                width: parent.width
                text: page.tr("security")
                reveal.delay: 175
            }
            SettingsCardFrame {
                delay: 185
                SwitchDelegate {
                    id: biometricSwitch
                    objectName: "settings_biometric"
                    width: parent.width
                    horizontalPadding: 16
                    verticalPadding: 12
                    focusPolicy: Qt.StrongFocus
                    enabled: screen.biometricsAvailable
                    checked: screen.biometricLockOn
                    Accessible.name: page.tr("biometricLock")
                    onToggled: {
                        const wanted = checked
                        // The state decides; the switch shows what it keeps.
                        checked = Qt.binding(() => screen.biometricLockOn)
                        screen.setBiometricLock(wanted)
                    }
                    background: Item {
                        implicitHeight: 56
                        ControlFocusRing { control: biometricSwitch; radius: 16 }
                    }
                    contentItem: SwitchRowContent {
                        controlEnabled: biometricSwitch.enabled
                        indicatorWidth: biometricSwitch.indicator ? biometricSwitch.indicator.width : 0
                        iconName: "fingerprint"
                        title: page.tr("biometricLock")
                        subtitle: page.tr(screen.biometricsAvailable ? "biometricSubtitle" : "biometricNotAvailable")
                        subtitleName: "settings_biometric_hint"
                    }
                }
            }

            Item { width: 1; height: 8 }
            SettingsSectionHeader {
                width: parent.width
                text: page.tr("about")
                reveal.delay: 400
            }
            SettingsCardFrame {
                delay: 450
                SettingsRow {
                    id: versionRow
                    objectName: "settings_version"
                    iconName: "info"
                    title: page.tr("appVersion") + (AppContext.appVersion.length > 0 ? " " + AppContext.appVersion : "")
                    subtitle: page.tr(screen.checkingForUpdates ? "checkingForUpdates" : "checkForUpdates")
                    subtitleName: "settings_check_updates"
                    subtitleColor: screen.checkingForUpdates ? page.colors.textSecondary : page.colors.accent
                    subtitleWeight: screen.checkingForUpdates ? Font.Normal : Font.DemiBold
                    endIcon: "update"
                    endIconSize: 22
                    busy: screen.checkingForUpdates
                    onClicked: {
                        if (!screen.checkingForUpdates)
                            screen.checkForUpdates()
                    }
                }
                SettingsDivider {}
                SettingsRow {
                    objectName: "settings_terms"
                    iconName: "document"
                    title: page.tr("termsOfService")
                    endIcon: "external"
                    endIconSize: 18
                    onClicked: snack.show(page.tr("comingSoon"), 2000)
                }
                SettingsDivider {}
                SettingsRow {
                    objectName: "settings_privacy"
                    iconName: "shield"
                    title: page.tr("privacyPolicy")
                    endIcon: "external"
                    endIconSize: 18
                    onClicked: snack.show(page.tr("comingSoon"), 2000)
                }
                SettingsDivider {}
                SettingsRow {
                    objectName: "settings_help"
                    iconName: "help"
                    title: page.tr("help")
                    onClicked: TvNavigation.openHelp(page, AppContext.router)
                }
            }

            Item { width: 1; height: 8 }
            SettingsSectionHeader {
                width: parent.width
                text: page.tr("account")
                reveal.delay: 500
            }
            SettingsCardFrame {
                delay: 550
                SettingsRow {
                    objectName: "settings_logout"
                    iconName: "logout"
                    iconColor: page.colors.danger
                    title: page.tr("logout")
                    titleColor: page.colors.danger
                    endIcon: ""
                    onClicked: logoutDialog.open()
                }
            }

            Item { width: 1; height: 80 }
        }
    }

    ThemedDialog {
        id: themeDialog
        objectName: "theme_dialog"
        title: page.tr("theme")
        onOpened: {
            const current = AppContext.settings.themeMode
            const row = current === "light" ? lightChoice : current === "dark" ? darkChoice : systemChoice
            row.forceActiveFocus()
        }

        DialogTitle {
            text: page.tr("theme")
        }
        ChoiceRow {
            id: lightChoice
            objectName: "theme_option_light"
            title: page.tr("light")
            iconName: "sun"
            selected: AppContext.settings.themeMode === "light"
            onClicked: page.chooseTheme("light")
        }
        ChoiceRow {
            id: darkChoice
            objectName: "theme_option_dark"
            title: page.tr("dark")
            iconName: "moon"
            selected: AppContext.settings.themeMode === "dark"
            onClicked: page.chooseTheme("dark")
        }
        ChoiceRow {
            id: systemChoice
            objectName: "theme_option_system"
            title: page.tr("system")
            iconName: "auto"
            selected: AppContext.settings.themeMode === "system"
            onClicked: page.chooseTheme("system")
        }
    }

    ThemedDialog {
        id: languageDialog
        objectName: "language_dialog"
        title: page.tr("language")
        onOpened: (AppContext.l10n.locale === "ar" ? arabicChoice : englishChoice).forceActiveFocus()

        DialogTitle {
            text: page.tr("language")
        }
        ChoiceRow {
            id: englishChoice
            objectName: "language_option_en"
            title: page.tr("english")
            subtitle: "English"
            selected: AppContext.l10n.locale !== "ar"
            onClicked: page.chooseLanguage("en")
        }
        ChoiceRow {
            id: arabicChoice
            objectName: "language_option_ar"
            title: page.tr("arabic")
            subtitle: "العربية"
            selected: AppContext.l10n.locale === "ar"
            onClicked: page.chooseLanguage("ar")
        }
    }

    LogoutDialog {
        id: logoutDialog
        onConfirmed: screen.logout()
    }

    SnackBar {
        id: snack
        objectName: "settings_update_result"
    }

    FocusInView {
        flickable: scroller
    }
}
