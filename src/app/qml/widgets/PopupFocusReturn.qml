import QtQuick
import QtQuick.Templates as T

// Gives the focus back to the control that had it when a popup opened, once
// the popup has closed: a popup takes the focus into the window's overlay,
// and without this typing goes nowhere after it.
QtObject {
    id: focusReturn

    required property T.Popup popup
    // Where the focus was when the popup opened.
    property Item opener: null

    readonly property Connections watcher: Connections {
        target: focusReturn.popup

        function onAboutToShow() {
            const overlay = focusReturn.popup.parent
            focusReturn.opener = overlay ? overlay.Window.activeFocusItem : null
        }

        function onClosed() {
            const opener = focusReturn.opener
            focusReturn.opener = null
            if (opener && opener.visible && opener.enabled)
                opener.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
