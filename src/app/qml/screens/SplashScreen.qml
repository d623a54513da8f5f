import QtQuick
import Corvane

// The first screen: the brand's logo, or the animated emblem with the brand's
// name, a tagline and a running progress bar. After a fixed delay it makes
// way for the VPN screen (a sign-in is stored) or the sign-in screen.
// It follows the application's first frame (its backdrop alone) and is up
// while the rest loads, so it uses plain Qt Quick items only: no controls,
// layouts or shapes.
Item {
    id: page

    // Set by the root stack.
    property string path

    readonly property appPalette colors: PaletteScope.colors
    readonly property bool logoShown: AppContext.branding.logoShown
    readonly property bool hasBandColor: backdrop.hasBandColor
    readonly property color pageColor: backdrop.color
    // What is legible on the page: black or white.
    readonly property color ink: AppContext.theme.onColor(pageColor)
    readonly property color accent: AppContext.theme.ensureContrast(colors.accent, pageColor)
    readonly property color taglineColor: AppContext.theme.ensureContrast(colors.textSecondary, pageColor)
    readonly property color trackColor: hasBandColor ? Qt.rgba(ink.r, ink.g, ink.b, 0.14) : colors.border

    objectName: path

    SplashNavigator {
        api: AppContext.api
        router: AppContext.router
    }

    SplashBackdrop {
        id: backdrop
        anchors.fill: parent
    }

    // One turn of the arc ring.
    NumberAnimation {
        id: spinController
        target: arcRing
        property: "rotation"
        from: 0
        to: 360
        duration: 2000
        loops: Animation.Infinite
        running: true
    }

    // One lap of the orbiting dots.
    NumberAnimation {
        id: orbitController
        target: orbit
        property: "progress"
        from: 0
        to: 1
        duration: 3000
        loops: Animation.Infinite
        running: true
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        // Equal flexible space above and below, over the progress bar's strip.
        y: Math.max(0, (page.height - bottomStrip.height - height) / 2)

        // The reseller's logo.
        Item {
            width: content.width
            height: 140
            visible: page.logoShown

            BrandLogo {
                anchors.centerIn: parent
                logoHeight: 88
                maxWidth: 280
                opacity: logoFade.value
                scale: 0.9 + 0.1 * logoGrowth.value

                Reveal {
                    id: logoFade
                    duration: 400
                }
                Reveal {
                    id: logoGrowth
                    duration: 500
                    easingType: Easing.OutBack
                }
            }
        }

        // Without a logo: the emblem with the orbit and the turning ring.
        Item {
            objectName: "splash_emblem"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 140
            visible: !page.logoShown

            OrbitPainter {
                id: orbit
                anchors.fill: parent
                color: page.accent
            }

            ArcPainter {
                id: arcRing
                anchors.centerIn: parent
                width: 110
                height: 110
                color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.35)
            }

            BrandLogo {
                anchors.centerIn: parent
                logoHeight: 70
                scale: emblemGrowth.value

                Reveal {
                    id: emblemGrowth
                    duration: 600
                    easingType: Easing.OutBack
                }
            }
        }

        Item {
            width: 1
            height: 36
            visible: !page.logoShown
        }

        Text {
            id: brandName
            objectName: "splash_brand_name"
            width: content.width
            visible: !page.logoShown
            text: AppContext.branding.brandName
            color: page.colors.textPrimary
            font.pixelSize: 30
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.5
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            leftPadding: 24
            rightPadding: 24
            opacity: nameReveal.value
            transform: Translate {
                y: (1 - nameReveal.value) * 0.3 * brandName.height
            }

            Reveal {
                id: nameReveal
                delay: 400
                duration: 500
            }
        }

        Item {
            width: 1
            height: 8
        }

        Text {
            objectName: "splash_tagline"
            width: content.width
            text: AppContext.l10n.tr("secureVpn", AppContext.l10n.revision)
            color: page.taglineColor
            font.pixelSize: 14
            font.weight: Font.Medium
            // Spaced-out letters would break the joins of Arabic script.
            font.letterSpacing: AppContext.l10n.rightToLeft ? 0 : 1.5
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            opacity: taglineReveal.value

            Reveal {
                id: taglineReveal
                delay: 600
            }
        }
    }

    Item {
        id: bottomStrip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: progress.height + 48

        // An indeterminate bar: a segment sweeping along the track.
        Rectangle {
            id: progress
            objectName: "splash_progress"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 80
            anchors.rightMargin: 80
            height: 3
            radius: 2
            clip: true
            color: page.trackColor
            opacity: progressReveal.value
            Accessible.role: Accessible.ProgressBar

            Rectangle {
                id: bar
                width: progress.width * 0.3
                height: progress.height
                radius: 2
                color: page.accent
            }

            NumberAnimation {
                target: bar
                property: "x"
                running: progress.visible
                loops: Animation.Infinite
                from: -bar.width
                to: progress.width
                duration: 1200
                easing.type: Easing.InOutCubic
            }

            Reveal {
                id: progressReveal
                delay: 800
            }
        }
    }
}
