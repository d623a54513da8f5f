import QtQuick
import Corvane

// Shows a focus ring around its child while anything inside the child has the
// keyboard focus and the user moves with the keyboard. Takes no focus itself.
Item {
    id: highlight

    property real radius: 0
    // Ringed as if focused: the current row of a list that has the focus.
    property bool current: false
    default property alias content: ring.content
    readonly property bool focused: {
        for (let item = highlight.Window.activeFocusItem; item; item = item.parent) {
            if (item === highlight)
                return true
        }
        return false
    }

    implicitWidth: ring.implicitWidth
    implicitHeight: ring.implicitHeight

    FocusRing {
        id: ring
        anchors.fill: parent
        radius: highlight.radius
        show: (highlight.focused || highlight.current) && AppContext.focusHighlight.keyboard
    }
}
