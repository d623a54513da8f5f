import QtQuick
import Corvane

// Wraps a text field so the arrow keys can leave it: Up and Down move the
// focus to the control above or below, Right does so when the caret is at
// the end of the text. Takes no focus itself.
//
//     DpadTextFieldExit { TextField { ... } }
Item {
    id: exit

    default property alias content: holder.data
    readonly property Item field: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: field ? field.implicitWidth : 0
    implicitHeight: field ? field.implicitHeight : 0

    Item {
        id: holder
        anchors.fill: parent
    }

    TextFieldExitFilter {
        target: exit.field
    }

    onFieldChanged: if (field) field.anchors.fill = holder
}
