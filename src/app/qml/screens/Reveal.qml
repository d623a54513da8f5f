import QtQuick

// An entrance: `value` runs from 0 to 1 once, `delay` ms after creation, over
// `duration` ms. Items bind their opacity, offset or scale to it.
//
//     Label {
//         opacity: fade.value
//         Reveal { id: fade; delay: 150 }
//     }
SequentialAnimation {
    id: reveal

    property real value: 0
    property int delay: 0
    property int duration: 400
    property int easingType: Easing.OutCubic

    running: true

    PauseAnimation {
        duration: reveal.delay
    }
    NumberAnimation {
        target: reveal
        property: "value"
        from: 0
        to: 1
        duration: reveal.duration
        easing.type: reveal.easingType
    }
}
