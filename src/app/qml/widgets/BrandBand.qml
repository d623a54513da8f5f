import QtQuick
import Corvane

// A full-width area in the logo's band colour with its child below the top
// inset (the system status bar; none on desktops) and a hairline along the
// bottom edge.
Rectangle {
    id: band

    // The band colour from AppContext.branding.logoBandColor(...).
    property color bandColor: PaletteScope.colors.background
    property real topInset: 0
    default property alias content: holder.data
    // Status-bar icons on the band: "dark" or "light".
    readonly property string overlayStyle: AppContext.theme.bandOverlayStyle(bandColor)

    objectName: "brand_logo_band"
    implicitHeight: topInset + holder.childrenRect.height + hairline.height
    color: bandColor

    Item {
        id: holder
        anchors.top: parent.top
        anchors.topMargin: band.topInset
        anchors.left: parent.left
        anchors.right: parent.right
        height: childrenRect.height
    }

    Rectangle {
        id: hairline
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppContext.theme.brandHeaderHairline(band.bandColor)
    }
}
