import QtQuick
import QtQuick.Templates as T

// The bottom navigation bar: surface background, no shadow, a hairline in
// the border colour along the top edge.
T.TabBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    spacing: 0

    contentItem: ListView {
        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        // Arrow keys move between the destinations (AppScope), not the selection.
        keyNavigationEnabled: false
        highlightMoveDuration: 0
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: 48
        preferredHighlightEnd: width - 48
    }

    background: Rectangle {
        implicitHeight: 72
        color: control.palette.alternateBase

        Rectangle {
            width: parent.width
            height: 1
            color: control.palette.midlight
        }
    }
}
