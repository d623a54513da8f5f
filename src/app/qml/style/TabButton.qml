import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// A navigation bar destination: the icon (24, accent when selected) on a
// tinted pill, the label below (12; weight 700 selected, 500 otherwise).
T.TabButton {
    id: control

    readonly property real implicitLabelWidth: labelMetrics.width
    readonly property real implicitLabelHeight: labelMetrics.height
    readonly property bool hasIcon: control.icon.name !== "" || String(control.icon.source) !== ""

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 8
    spacing: 4
    font.pixelSize: 12
    font.weight: control.checked ? Font.Bold : Font.Medium
    icon.width: 24
    icon.height: 24
    icon.color: control.checked ? control.palette.highlight : control.palette.placeholderText

    TextMetrics {
        id: labelMetrics
        text: control.text
        font: control.font
    }

    contentItem: Item {
        implicitWidth: Math.max(control.hasIcon ? 64 : control.implicitLabelWidth + 32, control.implicitLabelWidth)
        implicitHeight: control.hasIcon ? 32 + control.spacing + control.implicitLabelHeight
                                        : control.implicitLabelHeight + 12

        Column {
            anchors.centerIn: parent
            spacing: control.spacing

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: control.hasIcon ? 64 : control.implicitLabelWidth + 32
                height: control.hasIcon ? 32 : control.implicitLabelHeight + 12
                radius: height / 2
                // The indicator colour: the accent at 14% over the surface.
                color: control.checked ? Qt.tint(control.palette.alternateBase,
                                                 Qt.rgba(control.palette.highlight.r, control.palette.highlight.g,
                                                         control.palette.highlight.b, 0.14))
                                       : "transparent"

                IconImage {
                    anchors.centerIn: parent
                    visible: control.hasIcon
                    name: control.icon.name
                    source: control.icon.source
                    sourceSize.width: control.icon.width
                    sourceSize.height: control.icon.height
                    color: control.icon.color
                }
                Text {
                    anchors.centerIn: parent
                    visible: !control.hasIcon
                    text: control.text
                    font: control.font
                    color: control.checked ? control.palette.windowText : control.palette.placeholderText
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: control.hasIcon
                text: control.text
                font: control.font
                color: control.checked ? control.palette.windowText : control.palette.placeholderText
            }
        }
    }

    background: Item {
        implicitHeight: 72

        FocusFrame {
            anchors.fill: parent
            anchors.margins: 4
            radius: 14
            page: control.palette.window
            visible: control.visualFocus
        }
    }
}
