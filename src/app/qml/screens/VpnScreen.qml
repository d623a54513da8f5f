import QtQuick
import QtQuick.Controls
import Corvane

// The home screen of a signed-in user: the connection card, the quick
// switches and the provider's servers.
Page {
    id: page

    // Set by the navigation stack.
    property string path

    objectName: path
}
