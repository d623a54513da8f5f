import QtQuick

// The keyboard focus ring of the styled controls: a 3.5-pixel ring in the
// ink of the page (black or white) with a 1.5-pixel ring in the page colour
// inside it, so it reads on any fill. Shown only for keyboard focus.
Item {
    id: frame

    property real radius: 0
    // The page background (palette.window).
    property color page: "white"

    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: 3.5
        border.color: frame.page.hslLightness > 0.5 ? "black" : "white"
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: 3.5
        radius: Math.max(frame.radius - 3.5, 0)
        color: "transparent"
        border.width: 1.5
        border.color: frame.page
    }
}
