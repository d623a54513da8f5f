import QtQuick
import CorvaneStyle
import Corvane

// The brand at the top of a page: the logo, centred; without a logo the
// shield emblem and the brand name, side by side (`vertical` false) or one
// above the other.
Item {
    id: header

    property font titleFont: AppContext.theme.headlineSmall
    property color titleColor: PaletteScope.colors.textPrimary
    property bool vertical: false
    property real logoHeight: 48
    property real logoMaxWidth: 0
    property real emblemSize: 40
    property real gap: 12
    readonly property bool logoShown: AppContext.branding.logoShown

    implicitWidth: logoShown ? logo.implicitWidth
                             : vertical ? Math.max(emblem.implicitWidth, name.implicitWidth)
                                        : emblem.implicitWidth + gap + name.implicitWidth
    implicitHeight: logoShown ? logo.implicitHeight
                              : vertical ? emblem.implicitHeight + gap + name.implicitHeight
                                         : Math.max(emblem.implicitHeight, name.implicitHeight)

    BrandLogo {
        id: logo
        anchors.centerIn: parent
        visible: header.logoShown
        logoHeight: header.logoHeight
        maxWidth: header.logoMaxWidth
    }

    Grid {
        id: noLogo
        anchors.centerIn: parent
        visible: !header.logoShown
        columns: header.vertical ? 1 : 2
        columnSpacing: header.gap
        rowSpacing: header.gap
        horizontalItemAlignment: Grid.AlignHCenter
        verticalItemAlignment: Grid.AlignVCenter

        BrandLogo {
            id: emblem
            logoHeight: header.emblemSize
        }

        Label {
            id: name
            objectName: "brand_header_name"
            width: Math.min(implicitWidth, header.vertical ? header.width
                                                           : Math.max(0, header.width - emblem.width - header.gap))
            text: AppContext.branding.brandName
            font: header.titleFont
            color: header.titleColor
            horizontalAlignment: header.vertical ? Text.AlignHCenter : Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: header.vertical ? 2 : 1
            wrapMode: header.vertical ? Text.Wrap : Text.NoWrap
        }
    }
}
