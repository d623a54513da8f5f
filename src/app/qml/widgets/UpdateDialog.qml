import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The offer of a newer build (the prompt's current dialog): the new and the
// installed version, the notes, whether it is required; then, once "Update
// now" has opened the download page (or failed to), the address to open by
// hand. It never closes on a tap outside; Escape acts as "Later" for an
// optional update and does nothing for a required one.
ThemedDialog {
    id: dialog

    property UpdateDialogModel model
    readonly property string stage: model ? model.stage : "prompt"
    readonly property color outlineGrey: "#FF7B828E"

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    objectName: "update_dialog"
    title: tr("updateAvailable")
    visible: model !== null
    closePolicy: Popup.NoAutoClose
    closeOnBack: false
    padding: 24
    background: Rectangle {
        color: dialog.colors.surface
        radius: 20
        border.width: 1
        border.color: dialog.outlineGrey
    }
    onOpened: primary.forceActiveFocus()
    // The popup does not close by itself; the model decides.
    onBackRequested: if (dialog.model) dialog.model.back()

    RowLayout {
        width: parent.width
        spacing: 12
        AppIcon {
            name: "update"
            size: 28
            color: dialog.colors.accent
        }
        Label {
            objectName: "update_title"
            Layout.fillWidth: true
            text: dialog.tr("updateAvailable")
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.3
            color: dialog.colors.textPrimary
        }
    }

    Flickable {
        width: parent.width
        height: Math.min(body.implicitHeight, (dialog.parent ? dialog.parent.height : 600) * 0.5)
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: parent.width
            spacing: 12

            // The offer.
            Label {
                objectName: "update_version_line"
                visible: dialog.stage === "prompt"
                width: parent.width
                text: dialog.model ? dialog.tr("updateVersionLine").replace("{new}", dialog.model.newVersion)
                                                                   .replace("{current}", dialog.model.currentVersion)
                                   : ""
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: dialog.colors.textPrimary
            }
            Label {
                objectName: "update_notes"
                visible: dialog.stage === "prompt" && text.length > 0
                width: parent.width
                text: dialog.model ? dialog.model.notes : ""
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 8
                elide: Text.ElideRight
                lineHeight: 1.4
                font.pixelSize: 15
                color: dialog.colors.textSecondary
            }
            Label {
                objectName: "update_required_note"
                visible: dialog.stage === "prompt" && dialog.model !== null && dialog.model.required
                width: parent.width
                text: dialog.tr("updateRequiredNote")
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.pixelSize: 15
                color: dialog.colors.textPrimary
            }

            // The page was opened.
            Label {
                objectName: "update_browser_opened"
                visible: dialog.stage === "launched"
                width: parent.width
                text: dialog.tr("updateBrowserOpened")
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.pixelSize: 15
                color: dialog.colors.textPrimary
            }

            // Opening failed.
            RowLayout {
                visible: dialog.stage === "failed"
                width: parent.width
                spacing: 8
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "error"
                    size: 22
                    color: dialog.colors.danger
                }
                Label {
                    objectName: "update_failure"
                    Layout.fillWidth: true
                    text: dialog.tr("updateBrowserFailed")
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: dialog.colors.textPrimary
                }
            }

            // How to update by hand: the address to open.
            Label {
                visible: dialog.stage !== "prompt"
                width: parent.width
                text: dialog.tr("updateManualHintDesktop")
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.pixelSize: 15
                color: dialog.colors.textSecondary
            }
            Rectangle {
                visible: dialog.stage !== "prompt"
                width: parent.width
                height: address.implicitHeight + 24
                radius: 10
                color: dialog.colors.surfaceMuted
                border.width: 1
                border.color: dialog.outlineGrey

                TextEdit {
                    id: address
                    objectName: "update_address"
                    anchors.centerIn: parent
                    width: parent.width - 24
                    readOnly: true
                    selectByMouse: true
                    text: dialog.model ? dialog.model.url : ""
                    horizontalAlignment: Text.AlignHCenter
                    // At the address's own breaks ("/", "-"), inside a part only when it is too long.
                    wrapMode: Text.Wrap
                    // Read out (and selectable) as the address it is.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 0.3
                    color: dialog.colors.textPrimary
                }
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 12
        layoutDirection: dialog.contentItem.LayoutMirroring.enabled ? Qt.LeftToRight : Qt.RightToLeft

        Button {
            id: primary
            objectName: dialog.stage === "launched" ? "update_reopen"
                        : dialog.stage === "failed" ? "update_retry" : "update_now"
            height: 48
            horizontalPadding: 24
            enabled: dialog.model !== null && !dialog.model.busy
            text: dialog.tr(dialog.stage === "launched" ? "updateOpenAgain"
                            : dialog.stage === "failed" ? "updateTryAgain" : "updateNow")
            font.pixelSize: 16
            font.weight: Font.Bold
            onClicked: dialog.model.updateNow()
        }
        OutlinedButton {
            objectName: "update_later"
            visible: dialog.model !== null && !dialog.model.required
            height: 48
            text: dialog.tr("updateLater")
            font.pixelSize: 16
            font.weight: Font.Bold
            onClicked: dialog.model.later()
        }
    }
}
