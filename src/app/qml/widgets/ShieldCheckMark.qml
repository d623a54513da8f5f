import QtQuick
import Corvane

// The built-in emblem shown when the reseller has no logo: a shield in the
// brand colour (at least 3:1 against the page) with a check mark in its ink.
Item {
    id: mark

    property real size: 32
    readonly property color shieldColor: AppContext.theme.ensureContrast(PaletteScope.colors.brand,
                                                                         PaletteScope.colors.background, 3.0)

    implicitWidth: size
    implicitHeight: size

    ShieldCheckPainter {
        objectName: "shield_check_mark"
        anchors.fill: parent
        shieldColor: mark.shieldColor
        checkColor: AppContext.theme.onBrandColor(mark.shieldColor)
    }
}
