import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// Asks before signing out; "cancel" has the focus.
ThemedDialog {
    id: dialog

    signal confirmed()

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    objectName: "logout_dialog"
    title: tr("logout")
    onOpened: cancelButton.forceActiveFocus()

    AppIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "logout"
        size: 40
        color: dialog.colors.danger
    }
    Label {
        width: parent.width
        text: dialog.tr("logout")
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 20
        font.weight: Font.Bold
        color: dialog.colors.textPrimary
    }
    Label {
        width: parent.width
        text: dialog.tr("logoutConfirm")
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 15
        color: dialog.colors.textSecondary
    }
    RowLayout {
        width: parent.width
        spacing: 12
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "logout_cancel"
            flat: true
            text: dialog.tr("cancel")
            onClicked: dialog.close()
        }
        Button {
            id: confirmButton
            objectName: "logout_confirm"
            text: dialog.tr("logout")
            palette.button: "#C62828"
            palette.buttonText: "white"
            palette.light: "#B71C1C"
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        }
    }
}
