import QtQuick
import QtQuick.Layouts
import Corvane

// Grey stand-in shapes with a sheen sweeping across them, shown while content
// loads. `kind`: "fileRow", "folderRow", "card", "listItem" or "profile";
// `count` placeholders of that kind, one below the other.
Item {
    id: skeleton

    property string kind: "profile"
    property int count: 1

    readonly property var _layout: ({
        fileRow: { side: 16, edge: 4, gap: 6, shape: fileRow },
        folderRow: { side: 16, edge: 4, gap: 6, shape: folderRow },
        card: { side: 16, edge: 8, gap: 12, shape: card },
        listItem: { side: 16, edge: 4, gap: 6, shape: listItem },
        profile: { side: 24, edge: 24, gap: 0, shape: profile }
    })
    readonly property var _spec: _layout[kind] || _layout.profile

    objectName: "skeleton_loader"
    implicitWidth: 320
    implicitHeight: list.implicitHeight + 2 * _spec.edge

    ColumnLayout {
        id: list
        x: skeleton._spec.side
        y: skeleton._spec.edge
        width: skeleton.width - 2 * skeleton._spec.side
        spacing: skeleton._spec.gap

        Repeater {
            model: {
                const shapes = []
                for (let i = 0; i < skeleton.count; ++i)
                    shapes.push(skeleton._spec.shape)
                return shapes
            }
            delegate: Loader {
                required property Component modelData

                Layout.fillWidth: true
                sourceComponent: modelData
            }
        }
    }

    // One stand-in shape with the highlight band running across it in the
    // reading direction. Every shape starts its sweep in the same frame, so
    // the sheens move together.
    component Box: Rectangle {
        id: box

        readonly property bool dark: PaletteScope.colors.dark
        readonly property color baseColor: dark ? Qt.rgba(1, 1, 1, 0.06) : "#FFEEEEEE"
        readonly property color highlightColor: dark ? Qt.rgba(1, 1, 1, 0.12) : "#FFFAFAFA"
        // Where the sheen is, 0 (before the start edge) to 1 (past the end edge).
        property real sheen
        readonly property real centre: -0.3 + sheen * 1.6
        readonly property real band: LayoutMirroring.enabled ? 1 - centre : centre

        NumberAnimation on sheen {
            running: box.visible
            loops: Animation.Infinite
            from: 0
            to: 1
            duration: 1400
        }

        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: box.baseColor }
            GradientStop { position: Math.max(0, Math.min(1, box.band - 0.3)); color: box.baseColor }
            GradientStop { position: Math.max(0, Math.min(1, box.band)); color: box.highlightColor }
            GradientStop { position: Math.max(0, Math.min(1, box.band + 0.3)); color: box.baseColor }
            GradientStop { position: 1; color: box.baseColor }
        }
    }

    Component {
        id: fileRow
        RowLayout {
            spacing: 14
            Box { Layout.topMargin: 4; Layout.bottomMargin: 4; implicitWidth: 44; implicitHeight: 44; radius: 10 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Box { Layout.fillWidth: true; implicitHeight: 14; radius: 6 }
                Box { implicitWidth: 120; implicitHeight: 10; radius: 6 }
            }
        }
    }

    Component {
        id: folderRow
        RowLayout {
            spacing: 14
            Box { Layout.topMargin: 4; Layout.bottomMargin: 4; implicitWidth: 44; implicitHeight: 44; radius: 10 }
            Box { Layout.fillWidth: true; implicitHeight: 14; radius: 6 }
            Box { implicitWidth: 22; implicitHeight: 22; radius: 11 }
        }
    }

    Component {
        id: card
        Box { implicitHeight: 140; radius: 16 }
    }

    Component {
        id: listItem
        RowLayout {
            spacing: 14
            Box { Layout.topMargin: 4; Layout.bottomMargin: 4; implicitWidth: 40; implicitHeight: 40; radius: 20 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Box { Layout.fillWidth: true; implicitHeight: 14; radius: 6 }
                Box { implicitWidth: 160; implicitHeight: 10; radius: 6 }
            }
        }
    }

    Component {
        id: profile
        ColumnLayout {
            spacing: 0
            Box { Layout.alignment: Qt.AlignHCenter; implicitWidth: 80; implicitHeight: 80; radius: 40 }
            Box { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 20; implicitWidth: 180; implicitHeight: 16; radius: 8 }
            Box { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 12; implicitWidth: 220; implicitHeight: 12; radius: 6 }
            Box { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 8; implicitWidth: 140; implicitHeight: 12; radius: 6 }
        }
    }
}
