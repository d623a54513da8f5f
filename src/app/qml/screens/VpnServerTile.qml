import QtQuick
import QtQuick.Controls
import Corvane

// One row of the server list: flag, place, country, latency and a mark for
// the connected server or one that is not online.
Item {
    id: tile

    // A VpnServer value.
    property var server
    property bool selected: false
    property bool tv: false

    signal tapped()

    implicitHeight: 72
}
