import QtQuick
import CorvaneStyle
import QtQuick.Layouts
import Corvane

// A label filling the row's free width, then the value (any item).
RowLayout {
    id: row

    property string label
    default property alias value: valueSlot.data

    width: parent ? parent.width : implicitWidth
    spacing: 12

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.bottomMargin: 14
        text: row.label
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: 14
        color: AppContext.theme.palette.textSecondary
    }
    Item {
        id: valueSlot
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
