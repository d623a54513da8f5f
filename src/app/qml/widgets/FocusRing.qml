import QtQuick
import Corvane

// Draws the two-tone focus ring over its child while `show` is set: the
// palette's onBackground outside, its background inside. The child fills the
// ring's area; the ring takes its implicit size from the child.
Item {
    id: ring

    property bool show: false
    property real radius: 0
    default property alias content: holder.data
    readonly property Item child: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? child.implicitHeight : 0

    Item {
        id: holder
        anchors.fill: parent
    }

    FocusRingPainter {
        objectName: "focus_ring"
        anchors.fill: parent
        visible: ring.show
        radius: ring.radius
        outerColor: PaletteScope.colors.onBackground
        innerColor: PaletteScope.colors.background
    }

    onChildChanged: if (child) child.anchors.fill = holder
}
