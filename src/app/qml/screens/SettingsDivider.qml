import QtQuick
import Corvane

// The line between two rows of a card, indented past the rows' icons.
Item {
    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 56
        height: 1
        color: AppContext.theme.palette.border
    }
}
