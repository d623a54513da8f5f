import QtQuick
import QtQuick.Controls

// Shown for a route whose screen is not built yet: the page is named after
// its path so that tests and the inspector can find it.
Page {
    id: page

    property string path

    objectName: path

    Label {
        objectName: page.path + "_title"
        anchors.centerIn: parent
        text: page.path
    }
}
