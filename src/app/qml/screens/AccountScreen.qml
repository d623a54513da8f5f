import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The signed-in user's profile: name, status, expiry and member-since dates,
// a message when the account may not connect, and the way to help (and,
// outside the television shell, to the settings).
Page {
    id: page

    // Set by the navigation stack.
    property string path
    // Inside the television shell the rail leads to the settings instead.
    property bool inTvShell: false
    readonly property appPalette colors: AppContext.theme.palette
    readonly property UserProfileProvider profile: AppContext.userProfile
    readonly property string language: AppContext.l10n.locale

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    function dateText(time) {
        return AccountFormat.formatDate(time, page.language)
    }

    objectName: path.length > 0 ? path : "account_screen"
    title: tr("account")
    Component.onCompleted: inTvShell = TvNavigation.scopeOf(page) !== null

    background: Rectangle {
        color: page.colors.background
    }

    header: ScreenAppBar {
        objectName: "account_app_bar"
        title: page.tr("account")

        IconToolButton {
            objectName: "account_settings_button"
            visible: !page.inTvShell
            iconName: "gear"
            tooltip: page.tr("settings")
            onClicked: AppContext.router.push("/settings")
        }
    }

    SkeletonLoader {
        anchors.fill: parent
        anchors.margins: 16
        visible: page.profile.loading && !page.profile.hasProfile
        kind: "profile"
        count: 1
    }

    ErrorRetryWidget {
        objectName: "account_error"
        anchors.centerIn: parent
        width: parent.width
        visible: !page.profile.loading && !page.profile.hasProfile
        message: page.profile.error.length > 0 ? page.profile.error : page.tr("unableToLoadProfile")
        icon: "error"
        onRetry: page.profile.invalidate()
    }

    Flickable {
        id: scroller
        objectName: "account_list"
        anchors.fill: parent
        visible: page.profile.hasProfile
        contentHeight: column.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 16

            // The profile card: the initial in a brand circle and the name.
            OutlinedCard {
                objectName: "account_profile_card"
                width: parent.width
                radius: 20
                padding: 24
                spacing: 16
                opacity: profileFade.value
                transform: Translate { y: (1 - profileFade.value) * 0.05 * 160 }
                Reveal { id: profileFade; duration: 400 }

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 80
                    height: 80
                    radius: 40
                    color: page.colors.brand

                    Label {
                        objectName: "account_initial"
                        anchors.centerIn: parent
                        text: AccountFormat.initial(page.profile.username)
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        color: page.colors.onBrand
                    }
                }
                Label {
                    objectName: "account_username"
                    width: parent.width
                    text: page.profile.username
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    color: page.colors.textPrimary
                }
            }

            // The details: status, expiry and, when known, member since.
            OutlinedCard {
                objectName: "account_details"
                width: parent.width
                radius: 20
                padding: 20
                verticalPadding: 8
                opacity: detailsFade.value
                Reveal { id: detailsFade; delay: 100; duration: 400 }

                AccountDetailRow {
                    label: page.tr("accountStatus")
                    AccountStatusChip {
                        status: page.profile.status
                    }
                }
                SettingsDivider {}
                AccountDetailRow {
                    label: page.tr("expires")
                    Label {
                        objectName: "account_expires"
                        text: isNaN(page.profile.expiresAt) ? page.tr("noExpiry")
                                                            : page.dateText(page.profile.expiresAt)
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: page.colors.textPrimary
                    }
                }
                SettingsDivider {
                    visible: memberSince.visible
                }
                AccountDetailRow {
                    id: memberSince
                    visible: !isNaN(page.profile.createdAt)
                    label: page.tr("memberSince")
                    Label {
                        objectName: "account_member_since"
                        text: memberSince.visible ? page.dateText(page.profile.createdAt) : ""
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: page.colors.textPrimary
                    }
                }
            }

            // Why an account that is not active cannot connect.
            Rectangle {
                objectName: "account_blocked_message"
                visible: page.profile.status.length > 0 && page.profile.status !== "active"
                width: parent.width
                height: blockedText.implicitHeight + 32
                radius: 16
                color: page.colors.surface
                border.width: 1
                border.color: page.colors.border

                Label {
                    id: blockedText
                    objectName: "account_blocked_text"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    text: page.tr(AccountFormat.blockedMessageKey(page.profile.status))
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    lineHeight: 1.35
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: page.colors.textPrimary
                }
            }

            // The way to help; its row draws the focus ring.
            Item {
                width: parent.width
                height: helpCard.implicitHeight
                opacity: helpFade.value
                Reveal { id: helpFade; delay: 200; duration: 400 }

                OutlinedCard {
                    id: helpCard
                    width: parent.width
                    radius: 20
                    clip: true

                    SettingsRow {
                        objectName: "account_help"
                        iconName: "help"
                        title: page.tr("help")
                        subtitle: page.tr("helpSubtitle")
                        onClicked: TvNavigation.openHelp(page, AppContext.router)
                    }
                }
            }

            Item { width: 1; height: 80 }
        }
    }

    FocusInView {
        flickable: scroller
    }
}
