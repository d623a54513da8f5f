import QtQuick
import CorvaneStyle
import Corvane

// A modal dialog in the theme's colours, mirrored for right-to-left
// languages. A popup lives in the window's overlay, outside the page's
// scope, so it takes the palette and the mirroring here itself. Its children
// are laid out in a column. Its title is its accessible name (the visible
// title is one of its children); Enter presses the focused button, and the
// control that had the focus before it opened takes it back when it closes.
Dialog {
    id: dialog

    // Escape or the back key inside the dialog closes it unless this is off.
    property bool closeOnBack: true
    signal backRequested()
    property real maximumWidth: 440
    property real radius: 20
    readonly property appPalette colors: AppContext.theme.palette
    readonly property PopupFocusReturn focusReturn: PopupFocusReturn {
        popup: dialog
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maximumWidth, (parent ? parent.width : maximumWidth) - 48)
    modal: true
    padding: 24
    topPadding: 24
    header: null
    footer: null
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    onBackRequested: if (closeOnBack) close()

    palette.window: colors.surface
    palette.windowText: colors.textPrimary
    palette.text: colors.textPrimary
    palette.base: colors.surfaceMuted
    palette.alternateBase: colors.surface
    palette.placeholderText: colors.textSecondary
    palette.button: colors.brand
    palette.buttonText: colors.onBrand
    palette.light: colors.brandPartner
    palette.linkVisited: colors.brandEdge
    palette.highlight: colors.accent
    palette.highlightedText: colors.onAccent
    palette.mid: colors.outline
    palette.midlight: colors.border

    background: Rectangle {
        color: dialog.colors.surface
        radius: dialog.radius
        border.width: 1
        border.color: dialog.colors.border
    }

    contentItem: Column {
        spacing: 12
        LayoutMirroring.enabled: AppContext.l10n.rightToLeft
        LayoutMirroring.childrenInherit: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                dialog.backRequested()
                event.accepted = true
            } else if (KeyActivation.isActivationKey(event.key)) {
                // The window's own scope does not see keys inside a popup.
                if (!event.isAutoRepeat)
                    event.accepted = KeyActivation.activate(dialog.parent ? dialog.parent.Window.activeFocusItem : null)
            }
        }
    }

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5)
    }
}
