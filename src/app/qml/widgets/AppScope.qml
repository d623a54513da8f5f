import QtQuick
import Corvane

// The root of a window's content. It hands the theme's palette to every
// widget below it (PaletteScope, with the Qt palette roles the controls
// style draws with),
// fills the page with the background colour, mirrors the layout for
// right-to-left languages, moves the focus with the arrow keys that no
// control took, lets Enter press the focused button like Space, and goes
// back from a pushed page with Escape, Alt+Left or the mouse's back button.
//
// Palette roles (set by PaletteScope): window = background, windowText/text = textPrimary,
// base = surfaceMuted, alternateBase = surface, button = brand,
// buttonText = onBrand, light = brandPartner (pressed brand fill),
// linkVisited = brandEdge (the edge of brand fills; transparent when none),
// highlight/link/dark = accent, highlightedText/brightText = onAccent,
// placeholderText = textSecondary, mid = outline, midlight = border,
// toolTipBase/toolTipText = inverseSurface/inverseInk, shadow = black.
Item {
    id: scope

    readonly property appPalette colors: PaletteScope.colors

    // The theme's palette for every widget below, and for what lives outside
    // this item: popups in the window's overlay, snack bars on its content item.
    PaletteScope.colors: AppContext.theme.palette
    PaletteScope.windowDefault: true

    // Mirrored for right-to-left languages from the window's content item
    // down, so that popups and window-level items mirror with the rest.
    Binding {
        target: scope.Window.contentItem
        property: "LayoutMirroring.enabled"
        value: AppContext.l10n.rightToLeft
        when: scope.Window.contentItem !== null
    }
    Binding {
        target: scope.Window.contentItem
        property: "LayoutMirroring.childrenInherit"
        value: true
        when: scope.Window.contentItem !== null
    }

    Rectangle {
        anchors.fill: parent
        color: scope.colors.background
    }

    function goBack() {
        if (!AppContext.router.canPop())
            return false
        AppContext.router.pop()
        return true
    }

    TapHandler {
        acceptedButtons: Qt.BackButton
        onTapped: scope.goBack()
    }

    Keys.onPressed: (event) => {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                     || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)
        if (back) {
            if (!event.isAutoRepeat)
                event.accepted = scope.goBack()
            return
        }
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
