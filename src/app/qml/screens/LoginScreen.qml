import QtQuick
import CorvaneStyle
import QtQuick.Shapes
import Corvane

// The sign-in screen: user name and password over the animated world map,
// always in the dark palette whatever theme the user chose. The rules of the
// form (checks on submit, one sign-in at a time, the error box) live in
// LoginForm; this page draws it and moves on to "/vpn" once signed in.
FocusScope {
    id: page

    // Set by the root stack.
    property string path
    // The television form (larger type, top-aligned). The desktop never
    // reports a television.
    property bool tv: false
    // The height an on-screen keyboard covers at the bottom of the page.
    property real keyboardHeight: keyboard.height
    property bool passwordHidden: true
    // The one-time focus on the user name has happened.
    property bool autofocused: false

    readonly property appPalette colors: PaletteScope.colors
    // Below this much room beside an on-screen keyboard the brand gives way to the form.
    readonly property real compactHeight: 520
    readonly property bool compact: keyboardHeight > 0 && height - keyboardHeight < compactHeight
    // The plate behind a logo that needs one on the dark page, or null. Reads
    // the logo's state so the binding follows it.
    readonly property var bandColor: AppContext.branding.logoShown && AppContext.branding.logoToneKnown
                                     && AppContext.branding.logoUrl.length > 0
                                     ? AppContext.branding.logoBandColor(colors.background) : null
    readonly property bool hasBandColor: bandColor !== null && bandColor !== undefined
    readonly property bool bandShown: hasBandColor && !compact
    readonly property bool headerShown: !hasBandColor && !compact
    readonly property bool rightToLeft: LayoutMirroring.enabled
    readonly property real formWidth: Math.min(tv ? 520 : 400, width - 2 * sidePadding)
    readonly property real sidePadding: tv ? 48 : 32
    // The fields' caret blinks every half second on the map's ticks.
    readonly property bool caretShown: Math.floor(map.clock * map.clockPeriodMs / 500) % 2 === 0

    function tr(key) {
        return AppContext.l10n.tr(key, AppContext.l10n.revision)
    }

    function handleSignIn() {
        form.submit(usernameField.text, passwordField.text)
    }

    function autofocusIfNeeded() {
        if (!page.visible || page.autofocused)
            return
        page.autofocused = true
        usernameField.forceActiveFocus(Qt.OtherFocusReason)
    }

    // Scrolls a focused field into view, with room below for the button.
    function reveal(item) {
        const area = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height)
        const top = area.y - 20
        const bottom = area.y + area.height + submitButton.height + 56
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top)
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.max(0, Math.min(bottom - scroller.height,
                                                     scroller.contentHeight - scroller.height))
    }

    objectName: path
    focus: true

    // Always dark: every widget and control below takes this palette.
    PaletteScope.colors: AppContext.theme.darkPalette

    onTvChanged: if (tv) autofocusIfNeeded()
    Component.onCompleted: autofocusTimer.start()

    KeyboardInset {
        id: keyboard
    }

    LoginForm {
        id: form
        auth: AppContext.auth
        onSignedIn: AppContext.router.go("/vpn")
    }

    // After the first frame, when the page has its size.
    Timer {
        id: autofocusTimer
        interval: 0
        onTriggered: page.autofocusIfNeeded()
    }

    // Opaque over the whole page: nothing is drawn under it.
    WorldMapBackground {
        id: map
        anchors.fill: parent
        accent: page.colors.accent
        liveCities: AppContext.worldMapCities
        reducedMotion: AppContext.theme.reducedMotion
    }

    BrandBand {
        id: band
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: page.bandShown
        bandColor: page.hasBandColor ? page.bandColor : page.colors.background

        Item {
            width: band.width
            height: bandLogo.height + 2 * (page.tv ? 14 : 28)

            BrandLogo {
                id: bandLogo
                anchors.centerIn: parent
                logoHeight: page.tv ? 56 : 80
                maxWidth: Math.min(page.tv ? 320 : 240, Math.max(0, band.width - 48))
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "login_scroll"
        anchors.top: page.bandShown ? band.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.keyboardHeight
        contentWidth: width
        contentHeight: Math.max(height, column.y + column.height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: (scroller.width - width) / 2
            // Centred on the desktop, from the top on a television. A failed
            // sign-in's message opens below the form without moving it.
            readonly property real errorSpace: form.hasError ? 16 + errorBox.height : 0
            y: page.tv ? 0 : Math.max(0, (scroller.height - (height - errorSpace)) / 2)
            width: page.formWidth

            Item {
                width: 1
                height: page.tv ? 12 : 40
            }

            // The brand, when the logo needs no band. Hidden (never destroyed)
            // while the keyboard leaves too little room.
            Item {
                id: headerBlock
                width: column.width
                height: header.height + (page.tv ? 12 : 48)
                visible: page.headerShown

                BrandHeader {
                    id: header
                    objectName: "login_header"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, column.width)
                    height: implicitHeight
                    vertical: !page.tv
                    logoHeight: page.tv ? 56 : 80
                    logoMaxWidth: page.tv ? 320 : 240
                    emblemSize: page.tv ? 44 : 80
                    gap: page.tv ? 14 : 12
                    titleColor: page.colors.textPrimary
                    titleFont: Qt.font({
                        pixelSize: page.tv ? 24 : 20,
                        weight: Font.Bold,
                        letterSpacing: -0.3
                    })
                    opacity: headerReveal.value
                    scale: 0.95 + 0.05 * headerReveal.value

                    Reveal {
                        id: headerReveal
                        duration: 500
                    }
                }
            }

            Label {
                id: heading
                objectName: "login_heading"
                width: column.width
                text: page.tr("signIn")
                color: page.colors.textPrimary
                font.pixelSize: page.tv ? 30 : 26
                font.weight: Font.ExtraBold
                font.letterSpacing: -0.5
                horizontalAlignment: page.tv ? Text.AlignHCenter : Text.AlignLeft
                wrapMode: Text.Wrap
                opacity: headingReveal.value
                transform: Translate {
                    x: (1 - headingReveal.value) * 0.03 * heading.width * (page.rightToLeft ? 1 : -1)
                }

                Reveal {
                    id: headingReveal
                    delay: 150
                }
            }

            Item {
                width: 1
                height: 6
                visible: !page.tv
            }

            Label {
                objectName: "login_subtitle"
                width: column.width
                visible: !page.tv
                text: page.tr("signInSubtitle")
                color: page.colors.textSecondary
                font.pixelSize: 15
                lineHeight: 1.35
                lineHeightMode: Text.ProportionalHeight
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                opacity: subtitleReveal.value

                Reveal {
                    id: subtitleReveal
                    delay: 200
                }
            }

            Item {
                width: 1
                height: page.tv ? 12 : 36
            }

            DpadTextFieldExit {
                id: usernameExit
                width: column.width
                opacity: usernameReveal.value
                transform: Translate {
                    y: (1 - usernameReveal.value) * 0.05 * usernameExit.height
                }

                LoginTextField {
                    id: usernameField
                    caretPaced: map.running
                    caretShown: page.caretShown
                    objectName: "login_username"
                    tv: page.tv
                    label: page.tr("username")
                    iconName: "person"
                    danger: page.colors.danger
                    invalid: form.usernameError.length > 0
                    readOnly: form.signingIn
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    EnterKey.type: Qt.EnterKeyNext
                    Accessible.name: label

                    onAccepted: passwordField.forceActiveFocus(Qt.TabFocusReason)
                    onActiveFocusChanged: if (activeFocus) page.reveal(usernameExit)
                }

                Reveal {
                    id: usernameReveal
                    delay: 250
                }
            }

            Label {
                objectName: "login_username_message"
                width: column.width
                visible: form.usernameError.length > 0
                text: form.usernameError.length > 0 ? page.tr(form.usernameError) : ""
                color: page.colors.danger
                font.pixelSize: page.tv ? 16 : 12
                leftPadding: 16
                rightPadding: 16
                topPadding: 6
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
            }

            Item {
                width: 1
                height: page.tv ? 12 : 14
            }

            DpadTextFieldExit {
                id: passwordExit
                width: column.width
                // Qt Quick gives a masked field no name whatever it is told:
                // the group around it carries the name, which a screen reader
                // reads as the focus enters it.
                Accessible.role: Accessible.Grouping
                Accessible.name: passwordField.label
                opacity: passwordReveal.value
                transform: Translate {
                    y: (1 - passwordReveal.value) * 0.05 * passwordExit.height
                }

                LoginTextField {
                    id: passwordField
                    caretPaced: map.running
                    caretShown: page.caretShown
                    objectName: "login_password"
                    tv: page.tv
                    label: page.tr("password")
                    iconName: "lock"
                    danger: page.colors.danger
                    invalid: form.passwordError.length > 0
                    readOnly: form.signingIn
                    echoMode: page.passwordHidden ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "\u2022"
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferLatin
                                      | Qt.ImhSensitiveData
                    EnterKey.type: Qt.EnterKeyDone
                    trailingWidth: visibilityHighlight.width + 4
                    Accessible.name: label

                    onAccepted: page.handleSignIn()
                    onActiveFocusChanged: if (activeFocus) page.reveal(passwordExit)

                    FocusHighlight {
                        id: visibilityHighlight
                        x: passwordField.mirroredLayout ? 8 : passwordField.width - width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 24

                        ToolButton {
                            id: visibilityButton
                            objectName: "login_password_visibility"
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: toolTipText
                            ToolTip.text: toolTipText
                            ToolTip.visible: hovered || visualFocus
                            ToolTip.delay: 500

                            readonly property string toolTipText: page.tr(page.passwordHidden ? "showPassword"
                                                                                              : "hidePassword")

                            contentItem: Item {
                                AppIcon {
                                    anchors.centerIn: parent
                                    strokeWidth: 1.8
                                    name: page.passwordHidden ? "eye" : "eyeOff"
                                    size: page.tv ? 26 : 22
                                    color: page.colors.textSecondary
                                }
                            }
                            background: Rectangle {
                                radius: width / 2
                                readonly property color ink: page.colors.textPrimary
                                color: Qt.rgba(ink.r, ink.g, ink.b,
                                               visibilityButton.down ? 0.12 : visibilityButton.hovered ? 0.08 : 0)
                            }

                            onClicked: page.passwordHidden = !page.passwordHidden
                        }
                    }
                }

                Reveal {
                    id: passwordReveal
                    delay: 300
                }
            }

            Label {
                objectName: "login_password_message"
                width: column.width
                visible: form.passwordError.length > 0
                text: form.passwordError.length > 0 ? page.tr(form.passwordError) : ""
                color: page.colors.danger
                font.pixelSize: page.tv ? 16 : 12
                leftPadding: 16
                rightPadding: 16
                topPadding: 6
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
            }

            Item {
                width: 1
                height: 16
                visible: form.hasError
            }

            // The failed sign-in's message, exactly as the backend gave it.
            Rectangle {
                id: errorBox
                objectName: "login_error"
                readonly property string text: errorMessage.text
                width: column.width
                height: errorRow.implicitHeight + 24
                visible: form.hasError
                radius: 12
                color: page.colors.tint(page.colors.danger, 0.1, page.colors.background)
                border.width: 1.2
                border.color: page.colors.danger

                Row {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10

                    AppIcon {
                        id: errorIcon
                        anchors.verticalCenter: parent.verticalCenter
                        name: "error"
                        size: page.tv ? 24 : 18
                        color: page.colors.danger
                    }

                    Label {
                        id: errorMessage
                        anchors.verticalCenter: parent.verticalCenter
                        width: errorRow.width - errorIcon.width - errorRow.spacing
                        text: !form.hasError ? "" : form.errorKey.length > 0 ? page.tr(form.errorKey) : form.errorText
                        color: page.colors.onTint(page.colors.danger, 0.1, page.colors.background)
                        font.pixelSize: page.tv ? 18 : 14
                        font.weight: Font.Medium
                        lineHeight: 1.3
                        lineHeightMode: Text.ProportionalHeight
                        // The extra line height goes below each line; this
                        // balances it so the text sits level with the icon.
                        topPadding: Math.round(font.pixelSize * 0.2)
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                    }
                }
            }

            Item {
                width: 1
                height: page.tv ? 20 : 28
            }

            FocusHighlight {
                id: submitHighlight
                width: column.width
                height: page.tv ? 62 : 52
                radius: 14
                opacity: submitReveal.value
                transform: Translate {
                    y: (1 - submitReveal.value) * 0.05 * submitHighlight.height
                }

                Button {
                    id: submitButton
                    objectName: "login_submit"
                    text: page.tr("signIn")
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: text

                    contentItem: Item {
                        Label {
                            anchors.centerIn: parent
                            visible: !form.signingIn
                            text: submitButton.text
                            color: page.colors.onBrand
                            font.pixelSize: page.tv ? 20 : 16
                            font.weight: Font.Bold
                        }

                        // The progress circle while signing in.
                        Shape {
                            objectName: "login_progress"
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            visible: form.signingIn

                            ShapePath {
                                strokeColor: page.colors.onBrand
                                strokeWidth: 2.5
                                fillColor: "transparent"
                                capStyle: ShapePath.RoundCap

                                PathAngleArc {
                                    centerX: 11
                                    centerY: 11
                                    radiusX: 11 - 1.25
                                    radiusY: 11 - 1.25
                                    startAngle: 0
                                    sweepAngle: 270
                                }
                            }

                            RotationAnimator on rotation {
                                running: form.signingIn
                                loops: Animation.Infinite
                                from: 0
                                to: 360
                                duration: 1000
                            }
                        }
                    }

                    background: Rectangle {
                        radius: 14
                        color: submitButton.down ? page.colors.brandPartner : page.colors.brand
                        border.width: page.colors.hasBrandOutline ? 1 : 0
                        border.color: page.colors.brandEdge
                    }

                    onClicked: page.handleSignIn()
                }

                Reveal {
                    id: submitReveal
                    delay: 400
                }
            }

            Item {
                width: 1
                height: 16
                visible: page.tv
            }

            Label {
                objectName: "login_tv_subtitle"
                width: column.width
                visible: page.tv
                text: page.tr("signInSubtitle")
                color: page.colors.textSecondary
                font.pixelSize: 17
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Item {
                width: 1
                height: 40
            }
        }
    }
}
