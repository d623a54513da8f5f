import QtQuick
import QtQuick.Templates as T

// Surface, radius 20, no shadow; title 20 weight 700, content 15.
T.Dialog {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth,
                            implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    padding: 24
    topPadding: 16
    font.pixelSize: 15

    background: Rectangle {
        color: control.palette.alternateBase
        radius: 20
    }

    header: Text {
        text: control.title
        visible: control.title
        elide: Text.ElideRight
        padding: 24
        bottomPadding: 0
        font.pixelSize: 20
        font.weight: Font.Bold
        color: control.palette.windowText
    }

    footer: DialogButtonBox {
        visible: count > 0
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    T.Overlay.modeless: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.2)
    }
}
