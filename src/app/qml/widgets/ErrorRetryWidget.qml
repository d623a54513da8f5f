import QtQuick
import CorvaneStyle
import Corvane

// An error message with a retry button, centred: the icon (64), the message
// (large body text, secondary colour) and a brand-filled "retry" button.
Item {
    id: widget

    property string message
    // An AppIcon name.
    property string icon: "error"

    signal retry()

    objectName: "error_retry"
    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 64

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: widget.icon
            size: 64
            color: PaletteScope.colors.textSecondary
        }
        Item {
            width: 1
            height: 20
        }
        Label {
            objectName: "error_retry_message"
            width: parent.width
            text: widget.message
            font: AppContext.theme.bodyLarge
            color: PaletteScope.colors.textSecondary
            lineHeight: 1.5
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 24
        }
        Button {
            id: retryButton
            objectName: "error_retry_button"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            horizontalPadding: 24
            verticalPadding: 12
            text: AppContext.l10n.tr("retry", AppContext.l10n.revision)
            onClicked: widget.retry()

            TextMetrics {
                id: labelMetrics
                text: retryButton.text
                font: retryButton.font
            }

            contentItem: Item {
                implicitWidth: 20 + 8 + Math.ceil(labelMetrics.width)
                implicitHeight: Math.max(20, Math.ceil(labelMetrics.height))

                Row {
                    anchors.centerIn: parent
                    spacing: 8

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "refresh"
                        size: 20
                        color: PaletteScope.colors.onBrand
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: retryButton.text
                        font: retryButton.font
                        color: PaletteScope.colors.onBrand
                    }
                }
            }
        }
    }
}
