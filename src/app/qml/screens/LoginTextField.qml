import QtQuick
import CorvaneStyle
import QtQuick.Templates as T
import Corvane

// A sign-in field: a leading icon, a label that rests in the field while it
// is empty and moves above the text once it has the focus or a text, and an
// edge in `danger` while the field's message is shown. The colours are the
// page's palette roles (the sign-in page sets the dark ones). Items declared
// inside sit over the field; `trailingWidth` keeps the text clear of them.
TextField {
    id: field

    property string label
    property string iconName: "person"
    property bool tv: false
    property bool invalid: false
    property color danger: "transparent"
    property real trailingWidth: 0

    readonly property real verticalMargin: tv ? 16 : 15
    readonly property bool mirroredLayout: LayoutMirroring.enabled
    readonly property bool floated: activeFocus || length > 0 || preeditText.length > 0

    readonly property real startPadding: 16 + prefix.width + 12
    readonly property real endPadding: 16 + trailingWidth

    leftPadding: mirroredLayout ? endPadding : startPadding
    rightPadding: mirroredLayout ? startPadding : endPadding
    // Room for the raised label above the text.
    topPadding: verticalMargin + 7
    bottomPadding: verticalMargin - 1
    font.pixelSize: tv ? 20 : 16
    font.weight: Font.Medium
    color: palette.text

    // The caret's blink can follow another clock: the sign-in page hands it
    // the map's, so that a blink lands in a frame the map draws anyway
    // instead of adding two frames a second of its own. Without one the
    // caret keeps its own time.
    property bool caretPaced: false
    property bool caretShown: true

    // Reads its field through the parent: ids of the field are out of a
    // delegate's reach for the static checks.
    cursorDelegate: Rectangle {
        id: caret
        readonly property T.TextField owner: parent as T.TextField
        readonly property bool blinking: owner !== null && owner.activeFocus
        readonly property bool paced: field.caretPaced // qmllint disable unqualified
        property bool ownPhase: true

        objectName: "login_caret"
        width: owner && owner.font.pixelSize >= 20 ? 3 : 2
        color: owner ? owner.palette.highlight : "transparent"
        visible: blinking && owner.selectionStart === owner.selectionEnd
        opacity: (paced ? field.caretShown : ownPhase) ? 1 : 0 // qmllint disable unqualified
        onBlinkingChanged: ownPhase = true

        Timer {
            interval: 500
            repeat: true
            running: caret.blinking && !caret.paced
            onTriggered: caret.ownPhase = !caret.ownPhase
        }
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 12
        color: field.palette.base
        border.width: field.activeFocus ? 2.5 : 1.2
        border.color: field.invalid ? field.danger : field.activeFocus ? field.palette.highlight : field.palette.mid
    }

    AppIcon {
        id: prefix
        strokeWidth: 1.8
        x: field.mirroredLayout ? field.width - 16 - width : 16
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        size: field.tv ? 26 : 20
        color: field.invalid ? field.danger : field.activeFocus ? field.palette.highlight : field.palette.placeholderText
    }

    Text {
        id: floatingLabel
        readonly property real raisedScale: 0.8

        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        y: field.floated ? field.verticalMargin - 9 : (field.height - height) / 2
        text: field.label
        font.pixelSize: field.tv ? 18 : 15
        color: field.invalid ? field.danger : field.activeFocus ? field.palette.highlight : field.palette.placeholderText
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        // Shrinks towards the start side.
        transformOrigin: field.mirroredLayout ? Item.TopRight : Item.TopLeft
        scale: field.floated ? raisedScale : 1

        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
}
