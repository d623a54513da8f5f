import QtQuick
import QtQuick.Layouts
import Corvane

// The app bar with the brand in the middle and a hairline along its bottom
// edge. When the logo needs a band on the bar's background, the bar is filled
// with the band colour and its text and icons take the band's ink. Put tool
// buttons in `leading` or as children (the trailing actions).
Item {
    id: bar

    readonly property color backgroundColor: PaletteScope.colors.background
    // Read through the logo's properties so the binding follows them.
    readonly property var bandColor: AppContext.branding.logoShown && AppContext.branding.logoToneKnown
                                     ? AppContext.branding.logoBandColor(bar.backgroundColor) : undefined
    readonly property bool banded: bandColor !== undefined && bandColor !== null
    readonly property color ink: banded ? AppContext.theme.onColor(bandColor) : PaletteScope.colors.textPrimary
    // Status-bar icons: "dark" or "light".
    readonly property string overlayStyle: banded ? AppContext.theme.bandOverlayStyle(bandColor)
                                                  : (PaletteScope.colors.dark ? "light" : "dark")
    property alias leading: leadingRow.data
    default property alias actions: trailingRow.data

    objectName: "brand_app_bar"
    implicitHeight: 56
    implicitWidth: title.implicitWidth + 32
    // Tool buttons inside draw their 22-pixel icons in the ink.
    palette.windowText: ink
    palette.window: banded ? bandColor : backgroundColor

    Rectangle {
        anchors.fill: parent
        color: bar.banded ? bar.bandColor : bar.backgroundColor
    }

    RowLayout {
        id: leadingRow
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }

    BrandTitle {
        id: title
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(leadingRow.width, trailingRow.width) - 32)
        color: bar.ink
    }

    RowLayout {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppContext.theme.brandHeaderHairline(bar.bandColor)
    }
}
