import QtQuick
import QtQuick.Controls
import Corvane

// The auto-connect and kill switch options of the connection settings.
Item {
    id: section

    implicitHeight: 160
}
