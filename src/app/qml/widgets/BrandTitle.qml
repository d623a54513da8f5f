import QtQuick
import CorvaneStyle
import Corvane

// The brand in a title bar: the logo 34 high and at most 190 wide, or the
// brand name on one line, cut with an ellipsis.
Item {
    id: title

    property color color: PaletteScope.colors.textPrimary
    property font font: AppContext.theme.appBarTitle
    readonly property bool logoShown: AppContext.branding.logoShown

    implicitWidth: logoShown ? logo.implicitWidth : name.implicitWidth
    implicitHeight: logoShown ? logo.implicitHeight : name.implicitHeight

    BrandLogo {
        id: logo
        anchors.centerIn: parent
        visible: title.logoShown
        logoHeight: 34
        maxWidth: 190
    }

    Label {
        id: name
        objectName: "brand_title_name"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        visible: !title.logoShown
        text: AppContext.branding.brandName
        font: title.font
        color: title.color
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        wrapMode: Text.NoWrap
    }
}
