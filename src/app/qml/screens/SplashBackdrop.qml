import QtQuick
import Corvane

// The splash screen's page: the theme's background, or the plate a logo
// needs behind it. It is also the application's whole first frame, drawn
// before the splash's emblem and texts exist, so it stays this small.
Rectangle {
    id: backdrop

    readonly property appPalette colors: PaletteScope.colors
    // The plate behind a logo that needs one, or null. Reads the logo's state
    // so the binding follows it.
    readonly property var bandColor: AppContext.branding.logoShown && AppContext.branding.logoToneKnown
                                     && AppContext.branding.logoUrl.length > 0
                                     ? AppContext.branding.logoBandColor(colors.background) : null
    readonly property bool hasBandColor: bandColor !== null && bandColor !== undefined

    objectName: "splash_backdrop"
    color: hasBandColor ? bandColor : colors.background
}
