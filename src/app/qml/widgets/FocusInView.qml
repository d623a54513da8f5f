import QtQuick

// Keeps the control that has the keyboard focus inside a flickable in view:
// whenever the focus moves to a control in its content, the flickable
// scrolls just enough to show it with a margin.
Item {
    id: keeper

    required property Flickable flickable
    property real margin: 12
    readonly property Item focusItem: flickable.Window.activeFocusItem

    function reveal() {
        const item = keeper.focusItem
        const view = keeper.flickable
        if (!item || !view)
            return
        let inside = false
        for (let parent = item.parent; parent && !inside; parent = parent.parent)
            inside = parent === view.contentItem
        if (!inside)
            return
        const area = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        const lowest = view.originY
        const highest = Math.max(lowest, view.originY + view.contentHeight - view.height)
        if (area.y - keeper.margin < view.contentY)
            view.contentY = Math.max(lowest, area.y - keeper.margin)
        else if (area.y + area.height + keeper.margin > view.contentY + view.height)
            view.contentY = Math.min(highest, area.y + area.height + keeper.margin - view.height)
    }

    onFocusItemChanged: reveal()
}
