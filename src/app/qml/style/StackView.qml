import QtQuick
import QtQuick.Templates as T

// Pages slide in from the side they are pushed from (mirrored for
// right-to-left) and the covered page slides the other way.
T.StackView {
    id: control

    readonly property int _duration: 400
    readonly property int _sign: control.mirrored ? -1 : 1

    popEnter: Transition {
        XAnimator { from: -control._sign * control.width; to: 0; duration: control._duration; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: control._sign * control.width; duration: control._duration; easing.type: Easing.OutCubic }
    }
    pushEnter: Transition {
        XAnimator { from: control._sign * control.width; to: 0; duration: control._duration; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -control._sign * control.width; duration: control._duration; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        XAnimator { from: control._sign * control.width; to: 0; duration: control._duration; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        XAnimator { from: 0; to: -control._sign * control.width; duration: control._duration; easing.type: Easing.OutCubic }
    }
}
