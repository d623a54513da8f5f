import QtQuick
import QtQuick.Templates as T

// Body text: 14, the text colour.
T.Label {
    id: control

    font.pixelSize: 14
    color: control.palette.windowText
    linkColor: control.palette.link
}
