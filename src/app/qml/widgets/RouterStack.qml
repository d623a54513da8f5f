import QtQuick
import CorvaneStyle

// A stack view that follows a list of page keys held by the router: one more
// key pushes, one fewer pops, anything else replaces the whole stack.
StackView {
    id: stack

    property var pages: []
    // Returns the Component or the address of the QML file for a page key
    // (as StackView takes either); the page gets `path` set to the key.
    property var pageComponent: function (key) { return null }

    property var _shown: []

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
            stack.push(pageComponent(key), { path: key })
        } else if (next.length + 1 === shown.length && _startsWith(shown, next)) {
            stack.pop()
        } else if (next.length === 1) {
            stack.replace(null, pageComponent(next[0]), { path: next[0] })
        } else {
            stack.clear(StackView.Immediate)
            for (let i = 0; i < next.length; ++i)
                stack.push(pageComponent(next[i]), { path: next[i] }, StackView.Immediate)
        }
        _shown = next
    }

    onPagesChanged: _sync()
    Component.onCompleted: _sync()
}
