import QtQuick
import Corvane

// A card without elevation: surface fill, a 1-pixel border and rounded
// corners, its content in a column that clips to the corners.
Rectangle {
    id: card

    default property alias content: column.data
    property alias spacing: column.spacing
    property real padding: 0
    property real verticalPadding: padding

    implicitHeight: column.implicitHeight + 2 * verticalPadding
    radius: 16
    color: AppContext.theme.palette.surface
    border.width: 1
    border.color: AppContext.theme.palette.border

    Column {
        id: column
        x: card.padding
        y: card.verticalPadding
        width: card.width - 2 * card.padding
    }
}
