import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// The account may not connect: why, and a way to help.
Rectangle {
    id: banner

    property string title
    property string message
    readonly property appPalette colors: PaletteScope.colors

    signal helpRequested()

    objectName: "account_blocked_banner"
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: colors.surface
    border.width: 1
    border.color: colors.border

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Label {
            objectName: "account_blocked_title"
            Layout.fillWidth: true
            text: banner.title
            font.pixelSize: AppContext.theme.titleMedium.pixelSize
            font.weight: Font.Bold
            color: banner.colors.textPrimary
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "account_blocked_message"
            Layout.fillWidth: true
            text: banner.message
            color: banner.colors.textSecondary
            lineHeight: 1.4
            wrapMode: Text.Wrap
        }
        Item {
            Layout.preferredHeight: 4
        }
        FocusHighlight {
            Layout.fillWidth: true
            implicitHeight: helpButton.implicitHeight
            radius: 14

            Button {
                id: helpButton
                objectName: "account_blocked_help"
                anchors.fill: parent
                focusPolicy: Qt.StrongFocus
                text: AppContext.l10n.tr("getHelp", AppContext.l10n.revision)
                onClicked: banner.helpRequested()

                contentItem: Label {
                    text: helpButton.text
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: banner.colors.onBrand
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 46
                    radius: 14
                    color: helpButton.down ? banner.colors.brandPartner : banner.colors.brand
                    // A brand colour close to the page still shows the button's edge.
                    border.width: banner.colors.hasBrandOutline ? 1 : 0
                    border.color: banner.colors.brandEdge
                }
            }
        }
    }
}
