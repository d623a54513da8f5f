import QtQuick
import Corvane

// A settings card 16 pixels from the sides that fades in while rising from
// 3% of its height below, `delay` ms after the screen appears.
Item {
    id: frame

    default property alias content: card.content
    property alias delay: fade.delay

    width: parent ? parent.width : 0
    implicitHeight: card.implicitHeight

    OutlinedCard {
        id: card
        x: 16
        y: (1 - fade.value) * 0.03 * height
        width: frame.width - 32
        opacity: fade.value
        clip: true
    }

    Reveal {
        id: fade
        duration: 300
    }
}
