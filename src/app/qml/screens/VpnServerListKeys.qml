import QtQuick
import Corvane

// The keys of the server list, which the keyboard reaches as one control:
// Up and Down, Home and End, Page Up and Page Down move its current row
// (headings are passed over, the row is kept in view), Enter connects to it,
// and a typed letter goes on in the search field. Up on the first row is
// left to the screen, which moves the focus above the list.
QtObject {
    id: keys

    required property ListView list
    // Where typing goes on (VpnScreenSearchField).
    property Item searchField

    function moveTo(row) {
        if (row < 0)
            return false
        keys.list.currentIndex = row
        keys.list.positionViewAtIndex(row, ListView.Contain)
        return true
    }

    // The current row, on a server (a heading after a new search is not).
    function settle() {
        const model = keys.list.model
        if (model.count === 0)
            return
        moveTo(model.serverRowNear(Math.max(0, keys.list.currentIndex), 1))
    }

    function handle(event) {
        const list = keys.list
        const model = list.model
        const current = list.currentIndex
        const page = Math.max(1, Math.floor(list.height / 64))
        switch (event.key) {
        case Qt.Key_Up: {
            const above = model.serverRowNear(current - 1, -1)
            event.accepted = current > 0 && above >= 0 && above < current && moveTo(above)
            return
        }
        case Qt.Key_Down:
            event.accepted = moveTo(model.serverRowNear(current + 1, 1)) || true
            return
        case Qt.Key_Home:
            event.accepted = moveTo(model.serverRowNear(0, 1)) || true
            return
        case Qt.Key_End:
            event.accepted = moveTo(model.serverRowNear(model.count - 1, -1)) || true
            return
        case Qt.Key_PageUp:
            event.accepted = moveTo(model.serverRowNear(current - page, -1)) || true
            return
        case Qt.Key_PageDown:
            event.accepted = moveTo(model.serverRowNear(current + page, 1)) || true
            return
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Select:
        case Qt.Key_Space:
            if (!event.isAutoRepeat && current >= 0)
                model.activate(current)
            event.accepted = true
            return
        }
        const typed = event.text
        const plain = (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) === 0
        if (keys.searchField && plain && typed.length === 1 && typed.trim().length === 1) {
            keys.searchField.typeOn(typed)
            event.accepted = true
        }
    }
}
