import QtQuick
import Corvane

// Makes any area a focusable button: Tab and the arrow keys reach it, Enter,
// Space and Select activate it like a click, and a focus ring shows while it
// has the keyboard focus.
Item {
    id: area

    property real radius: 0
    property bool autofocus: false
    // The accessible name.
    property string label
    default property alias content: ring.content

    signal activated()

    implicitWidth: ring.implicitWidth
    implicitHeight: ring.implicitHeight
    activeFocusOnTab: true
    focus: autofocus

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: area.activated()

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
        case Qt.Key_Select:
            event.accepted = true
            if (!event.isAutoRepeat)
                area.activated()
            break
        }
    }

    TapHandler {
        onTapped: area.activated()
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        id: ring
        anchors.fill: parent
        radius: area.radius
        show: area.activeFocus && AppContext.focusHighlight.keyboard
    }
}
