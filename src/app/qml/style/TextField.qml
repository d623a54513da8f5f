import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T

// A filled input: muted surface, 12 radius, outline grey edge that turns into
// a 2.5-pixel accent edge while focused.
T.TextField {
    id: control

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, hintLabel.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             hintLabel.implicitHeight + topPadding + bottomPadding)

    leftPadding: 16
    rightPadding: 16
    topPadding: 15
    bottomPadding: 15
    font.pixelSize: 16
    color: control.palette.text
    selectionColor: Qt.rgba(control.palette.highlight.r, control.palette.highlight.g, control.palette.highlight.b, 0.3)
    selectedTextColor: control.palette.text
    placeholderTextColor: control.palette.placeholderText
    verticalAlignment: TextInput.AlignVCenter
    // The caret in the accent colour (its parent is the field).
    cursorDelegate: Rectangle {
        width: 2
        color: parent ? parent.palette.highlight : "transparent"
        visible: parent ? parent.activeFocus : false
    }

    PlaceholderText {
        id: hintLabel
        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
        renderType: control.renderType
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 52
        radius: 12
        color: control.palette.base
        border.width: control.activeFocus ? 2.5 : 1.2
        border.color: !control.enabled ? control.palette.midlight
                      : control.activeFocus ? control.palette.highlight : control.palette.mid
    }
}
