import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// One of the reseller's support contacts: tapping it opens the address (or
// copies it when it cannot be opened); the copy button copies it.
Item {
    id: row

    property string iconName
    property string title
    // The text shown and copied.
    property string value
    // The address opened; "" for none.
    property string target
    readonly property appPalette colors: AppContext.theme.palette

    signal copyRequested()
    signal openRequested()

    width: parent ? parent.width : implicitWidth
    implicitHeight: card.height + 12

    Rectangle {
        id: card
        width: parent.width
        height: content.implicitHeight
        radius: 16
        color: row.colors.surface
        border.width: 1
        border.color: row.colors.border
        clip: true

        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 6
            spacing: 0

            FocusHighlight {
                Layout.fillWidth: true
                implicitHeight: entry.implicitHeight
                radius: 16

                ItemDelegate {
                    id: entry
                    objectName: row.objectName + "_open"
                    width: parent.width
                    horizontalPadding: 16
                    verticalPadding: 12
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: row.title
                    onClicked: row.openRequested()

                    background: Rectangle {
                        implicitHeight: 64
                        radius: 16
                        color: row.colors.textPrimary
                        opacity: entry.down ? 0.10 : entry.hovered ? 0.05 : 0
                    }

                    contentItem: RowLayout {
                        spacing: 16
                        AppIcon {
                            Layout.alignment: Qt.AlignVCenter
                            name: row.iconName
                            size: 24
                            color: row.colors.textSecondary
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.title
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: row.colors.textPrimary
                            }
                            Label {
                                objectName: row.objectName + "_value"
                                Layout.fillWidth: true
                                text: row.value
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                color: row.colors.textSecondary
                            }
                        }
                    }
                }
            }

            FocusHighlight {
                implicitWidth: copyButton.implicitWidth
                implicitHeight: copyButton.implicitHeight
                radius: 24

                IconToolButton {
                    id: copyButton
                    objectName: row.objectName + "_copy"
                    iconName: "copy"
                    iconSize: 20
                    iconColor: row.colors.textSecondary
                    tooltip: AppContext.l10n.tr("copy", AppContext.l10n.revision)
                    onClicked: row.copyRequested()
                }
            }
        }
    }
}
