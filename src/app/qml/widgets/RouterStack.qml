import QtQuick
import CorvaneStyle
import Corvane

// A stack view that follows a list of page keys held by the router: one more
// key pushes, one fewer pops, anything else replaces the whole stack.
StackView {
    id: stack

    property var pages: []
    // Returns the Component or the address of the QML file for a page key
    // (as StackView takes either); the page gets `path` set to the key.
    property var pageComponent: function (key) { return null }

    property var _shown: []
    // The control that had the focus when each shown page was pushed; it
    // takes the focus back when its page is left.
    property var _openers: []
    // Where the focus goes once a pop has settled.
    property Item _returnTo: null

    // A page shown: its own first focus (takeInitialFocus) or the control
    // it was opened from, unless the focus is already inside it.
    function _settleFocus() {
        const page = stack.currentItem
        const target = stack._returnTo
        stack._returnTo = null
        if (!page || !page.visible)
            return
        // A control inside the page keeps the focus (the page itself, which
        // the stack focuses, does not count).
        const current = stack.Window.activeFocusItem
        if (current && current !== page && current.activeFocusOnTab) {
            for (let item = current.parent; item; item = item.parent) {
                if (item === page)
                    return
            }
        }
        if (target && target.visible && target.enabled)
            target.forceActiveFocus(Qt.OtherFocusReason)
        else
            stack.takeInitialFocus()
    }

    // The current page's own first focus when it names one, else the page.
    function takeInitialFocus() {
        if (stack.currentItem && !TvNavigation.takeInitialFocus(stack.currentItem))
            stack.currentItem.forceActiveFocus(Qt.OtherFocusReason)
    }

    function _startsWith(list, prefix) {
        if (prefix.length > list.length)
            return false
        for (let i = 0; i < prefix.length; ++i) {
            if (list[i] !== prefix[i])
                return false
        }
        return true
    }

    function _sync() {
        const next = Array.from(pages)
        const shown = _shown
        if (next.length === shown.length && _startsWith(next, shown))
            return
        if (next.length === shown.length + 1 && _startsWith(next, shown)) {
            const key = next[next.length - 1]
            stack._openers = stack._openers.concat([stack.Window.activeFocusItem])
            stack.push(pageComponent(key), { path: key })
        } else if (next.length + 1 === shown.length && _startsWith(shown, next)) {
            stack._returnTo = stack._openers.length > 0 ? stack._openers[stack._openers.length - 1] : null
            stack._openers = stack._openers.slice(0, -1)
            stack.pop()
        } else if (next.length === 1) {
            stack._openers = []
            stack.replace(null, pageComponent(next[0]), { path: next[0] })
        } else {
            stack._openers = []
            stack.clear(StackView.Immediate)
            for (let i = 0; i < next.length; ++i)
                stack.push(pageComponent(next[i]), { path: next[i] }, StackView.Immediate)
        }
        _shown = next
    }

    onPagesChanged: _sync()
    onBusyChanged: if (!busy) _settleFocus()
    Component.onCompleted: _sync()
}
