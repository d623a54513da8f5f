import QtQuick
import Corvane

// The root of a window's content. It hands the theme's palette to every
// control below it (the Qt palette roles the controls style draws with),
// fills the page with the background colour, mirrors the layout for
// right-to-left languages, moves the focus with the arrow keys that no
// control took, and lets Enter press the focused button like Space.
//
// Palette roles: window = background, windowText/text = textPrimary,
// base = surfaceMuted, alternateBase = surface, button = brand,
// buttonText = onBrand, light = brandPartner (pressed brand fill),
// linkVisited = brandEdge (the edge of brand fills; transparent when none),
// highlight/link/dark = accent, highlightedText/brightText = onAccent,
// placeholderText = textSecondary, mid = outline, midlight = border,
// toolTipBase/toolTipText = inverseSurface/inverseInk, shadow = black.
Item {
    id: scope

    readonly property appPalette colors: AppContext.theme.palette

    LayoutMirroring.enabled: AppContext.l10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    palette.window: colors.background
    palette.windowText: colors.textPrimary
    palette.base: colors.surfaceMuted
    palette.alternateBase: colors.surface
    palette.text: colors.textPrimary
    palette.placeholderText: colors.textSecondary
    palette.button: colors.brand
    palette.buttonText: colors.onBrand
    palette.light: colors.brandPartner
    palette.linkVisited: colors.brandEdge
    palette.highlight: colors.accent
    palette.highlightedText: colors.onAccent
    palette.link: colors.accent
    palette.dark: colors.accent
    palette.brightText: colors.onAccent
    palette.mid: colors.outline
    palette.midlight: colors.border
    palette.toolTipBase: colors.inverseSurface
    palette.toolTipText: colors.inverseInk
    palette.shadow: "black"

    Rectangle {
        anchors.fill: parent
        color: scope.colors.background
    }

    Keys.onPressed: (event) => {
        if (KeyActivation.isActivationKey(event.key)) {
            if (!event.isAutoRepeat)
                event.accepted = KeyActivation.activate(scope.Window.activeFocusItem)
            return
        }
        const direction = DirectionalFocus.directionOfKey(event.key)
        if (direction < 0 || event.modifiers !== Qt.NoModifier)
            return
        const current = scope.Window.activeFocusItem
        if (current && current !== scope) {
            event.accepted = DirectionalFocus.move(current, direction)
            return
        }
        // Nothing focused yet: the first control takes the focus.
        const first = scope.nextItemInFocusChain(true)
        if (first && first !== scope) {
            first.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
    }
}
