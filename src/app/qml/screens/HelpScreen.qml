import QtQuick
import CorvaneStyle
import Corvane

// The reseller's support contacts from the branding: the website and the
// e-mail address, each opened or copied. As a route it has a back button;
// embedded in the television shell it has none.
Page {
    id: page

    // Set by the navigation stack.
    property string path
    property bool embedded: false
    readonly property appPalette colors: AppContext.theme.palette
    readonly property BrandingNotifier branding: AppContext.branding

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    function copy(value) {
        AppContext.links.copy(value)
        snack.show(tr("copied"), 2000)
    }

    // A contact that cannot be opened is copied instead.
    function openOrCopy(target, value) {
        if (target.length > 0 && AppContext.links.open(target))
            return
        copy(value)
    }

    objectName: path.length > 0 ? path : "help_screen"
    title: tr("help")

    background: Rectangle {
        color: page.colors.background
    }

    header: ScreenAppBar {
        objectName: "help_app_bar"
        title: page.tr("help")
        showBack: !page.embedded
        backName: "help_back"
        backTooltip: page.tr("back")
        onBack: AppContext.router.pop()
    }

    Flickable {
        id: scroller
        objectName: "help_list"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32

            HelpContactRow {
                objectName: "help_support_url"
                visible: page.branding.hasSupportUrl
                height: visible ? implicitHeight : 0
                iconName: "globe"
                title: page.tr("supportWebsite")
                value: page.branding.supportUrl.trim()
                target: page.branding.supportUrl.trim()
                onOpenRequested: page.openOrCopy(target, value)
                onCopyRequested: page.copy(value)
            }
            HelpContactRow {
                objectName: "help_support_email"
                visible: page.branding.hasSupportEmail
                height: visible ? implicitHeight : 0
                iconName: "mail"
                title: page.tr("emailSupport")
                value: page.branding.supportEmail.trim()
                target: AppContext.links.mailtoOf(page.branding.supportEmail)
                onOpenRequested: page.openOrCopy(target, value)
                onCopyRequested: page.copy(value)
            }
            Label {
                objectName: "help_empty"
                visible: !page.branding.hasSupportUrl && !page.branding.hasSupportEmail
                width: parent.width
                leftPadding: 16
                rightPadding: 16
                topPadding: 48
                bottomPadding: 48
                text: page.tr("noSupportContacts")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.pixelSize: 15
                color: page.colors.textSecondary
            }
        }
    }

    SnackBar {
        id: snack
        objectName: "help_snack"
    }

    FocusInView {
        flickable: scroller
    }
}
