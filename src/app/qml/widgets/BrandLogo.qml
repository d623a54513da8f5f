import QtQuick
import Corvane

// The reseller's logo, `logoHeight` high and at most `maxWidth` wide (4 ×
// the height when not set), or the shield emblem when there is no logo to
// show. Until the logo's tone (and so its aspect ratio) is known it holds an
// empty box as high as the logo, so the layout does not jump, and starts the
// measurement; every logo of the same URL shares one measurement.
Item {
    id: logo

    property real logoHeight: 34
    property real maxWidth: 0
    readonly property real effectiveMaxWidth: maxWidth > 0 ? maxWidth : 4 * logoHeight
    readonly property bool shown: AppContext.branding.logoShown
    readonly property bool toneKnown: AppContext.branding.logoToneKnown
    readonly property real aspect: AppContext.branding.logoAspect
    // Wider than allowed: as wide as allowed, and lower.
    readonly property size logoSize: {
        if (!shown)
            return Qt.size(logoHeight, logoHeight)
        if (!toneKnown || aspect <= 0)
            return Qt.size(Math.min(logoHeight, effectiveMaxWidth), logoHeight)
        if (logoHeight * aspect > effectiveMaxWidth)
            return Qt.size(effectiveMaxWidth, effectiveMaxWidth / aspect)
        return Qt.size(logoHeight * aspect, logoHeight)
    }

    implicitWidth: logoSize.width
    implicitHeight: logoSize.height

    function _measure() {
        if (logo.shown && !logo.toneKnown)
            AppContext.branding.measureLogo()
    }

    function _reportFailure() {
        const url = AppContext.branding.logoUrl
        if (logo.shown && image.status === Image.Error && AppContext.branding.logoFailedUrl !== url)
            AppContext.branding.markLogoFailed(url)
    }

    onShownChanged: measureTimer.restart()
    onToneKnownChanged: measureTimer.restart()
    Component.onCompleted: measureTimer.restart()

    // Measures after the frame, once the logo is on screen.
    Timer {
        id: measureTimer
        interval: 0
        onTriggered: logo._measure()
    }

    Timer {
        id: failureTimer
        interval: 0
        onTriggered: logo._reportFailure()
    }

    ShieldCheckMark {
        anchors.centerIn: parent
        visible: !logo.shown
        size: logo.logoHeight
    }

    Item {
        objectName: "brand_logo_loading"
        anchors.centerIn: parent
        width: logo.logoSize.width
        height: logo.logoSize.height
        visible: logo.shown && !logo.toneKnown
    }

    Image {
        id: image
        objectName: "brand_logo_image"
        anchors.centerIn: parent
        width: logo.logoSize.width
        height: logo.logoSize.height
        visible: logo.shown && logo.toneKnown
        source: visible ? AppContext.branding.logoSource : ""
        sourceSize.height: Math.ceil(logo.logoSize.height * 2)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        mipmap: true
        Accessible.role: Accessible.Graphic
        Accessible.name: AppContext.branding.brandName

        onStatusChanged: if (status === Image.Error) failureTimer.restart()
    }
}
