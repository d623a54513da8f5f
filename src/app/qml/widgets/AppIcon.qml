import QtQuick
import Corvane

// The application's line icons, drawn on a 24-unit grid and scaled to `size`:
// "search", "clear", "refresh", "error", "info", "server", "person", "lock",
// "eye", "eyeOff" (the eye crossed out), "power", "shield", "renew",
// "external", "chevron" (pointing to the end side, so mirrored right to left),
// "back" (pointing to the start side, mirrored too), "check", "palette",
// "language", "bell", "fingerprint", "document", "help", "logout", "sun",
// "moon", "auto", "globe", "mail", "copy", "gear" and "update".
Item {
    id: icon

    property string name: "error"
    property real size: 24
    property color color: "black"
    // In grid units: it scales with the icon.
    property real strokeWidth: 2
    readonly property bool mirrored: (name === "chevron" || name === "back" || name === "logout")
                                     && LayoutMirroring.enabled

    implicitWidth: size
    implicitHeight: size

    LineIconPainter {
        width: icon.size
        height: icon.size
        color: icon.color
        strokeWidth: icon.strokeWidth
        mirrored: icon.mirrored
        path: {
            const ring = "M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12"
            const eye = "M 2.5 12 C 5 6.5 19 6.5 21.5 12 C 19 17.5 5 17.5 2.5 12 Z "
                      + "M 15 12 A 3 3 0 1 1 9 12 A 3 3 0 1 1 15 12"
            switch (icon.name) {
            case "search":
                return "M 16 10 A 6 6 0 1 1 4 10 A 6 6 0 1 1 16 10 M 14.5 14.5 L 20 20"
            case "clear":
                return "M 6 6 L 18 18 M 18 6 L 6 18"
            case "refresh":
                return "M 18.5 8.5 A 7.5 7.5 0 1 0 19.2 14 M 19 3.5 L 19 8.8 L 13.7 8.8"
            case "info":
                return ring + " M 12 11 L 12 16.5 M 12 7.5 L 12 7.6"
            case "server":
                // Two units with a status light each.
                return "M 4 4 L 20 4 L 20 10.5 L 4 10.5 Z M 4 13.5 L 20 13.5 L 20 20 L 4 20 Z "
                        + "M 7.5 7.25 L 7.6 7.25 M 7.5 16.75 L 7.6 16.75 "
                        + "M 11 7.25 L 16.5 7.25 M 11 16.75 L 16.5 16.75"
            case "person":
                return "M 16 8 A 4 4 0 1 1 8 8 A 4 4 0 1 1 16 8 "
                        + "M 4.5 20.5 C 4.5 16.5 8 14.5 12 14.5 C 16 14.5 19.5 16.5 19.5 20.5"
            case "lock":
                return "M 7 11 L 17 11 A 2 2 0 0 1 19 13 L 19 19 A 2 2 0 0 1 17 21 L 7 21 "
                        + "A 2 2 0 0 1 5 19 L 5 13 A 2 2 0 0 1 7 11 Z "
                        + "M 8 11 L 8 7.5 A 4 4 0 0 1 16 7.5 L 16 11 M 12 15 L 12 17"
            case "eye":
                return eye
            case "eyeOff":
                return eye + " M 4 4 L 20 20"
            case "power":
                // An open ring under a bar.
                return "M 7.05 7.05 A 7 7 0 1 0 16.95 7.05 M 12 3 L 12 12"
            case "shield":
                return "M 12 3 L 19 6 L 19 11 C 19 15.5 16 19 12 21 C 8 19 5 15.5 5 11 L 5 6 Z"
            case "renew":
                return "M 19.5 12 A 7.5 7.5 0 0 1 6.7 17.3 M 4.5 12 A 7.5 7.5 0 0 1 17.3 6.7 "
                        + "M 17.3 3 L 17.3 6.7 L 13.6 6.7 M 6.7 21 L 6.7 17.3 L 10.4 17.3"
            case "external":
                return "M 14 4 L 20 4 L 20 10 M 20 4 L 11 13 M 18 14 L 18 19 L 17 20 L 5 20 L 4 19 "
                        + "L 4 7 L 5 6 L 10 6"
            case "chevron":
                return "M 9 5 L 16 12 L 9 19"
            case "check":
                return "M 5 12.5 L 10 17.5 L 19 7"
            case "back":
                return "M 20 12 L 4.5 12 M 11 5 L 4 12 L 11 19"
            case "palette":
                return "M 12 3 C 7 3 3 7 3 12 C 3 17 7 21 12 21 C 13.5 21 14 20 13.5 18.8 "
                        + "C 13 17.5 13.8 16 15.3 16 L 17 16 C 19.5 16 21 14.5 21 12 C 21 7 17 3 12 3 Z "
                        + "M 7.5 12 L 7.6 12 M 9.5 7.8 L 9.6 7.8 M 14.5 7.8 L 14.6 7.8 M 17 11.5 L 17.1 11.5"
            case "language":
                return "M 3 5 L 13 5 M 8 3 L 8 5 M 5 9 C 6.5 12 9 14.5 12 15.5 M 11 5 C 10 10 7 13.5 3.5 15.5 "
                        + "M 12.5 21 L 16.5 11 L 20.5 21 M 14 17.5 L 19 17.5"
            case "bell":
                return "M 6 16.5 L 6 11 A 6 6 0 0 1 18 11 L 18 16.5 L 19.5 18 L 4.5 18 Z M 10 20.5 L 14 20.5"
            case "fingerprint":
                return "M 6 17 C 5 11 7 6.5 12 6.5 C 17 6.5 18.5 10 18 14 M 9 19.5 C 8.5 16 8.3 13.5 9 11.5 "
                        + "C 9.8 9.5 14.2 9.5 15 12 C 15.5 14 15 17 14 20 M 12 12.5 C 12.3 15 12 17.5 11.5 20.5 "
                        + "M 4.5 9 C 6 4.5 9 3 12 3 C 15 3 18 4.5 19.5 8"
            case "document":
                return "M 6 3 L 14 3 L 19 8 L 19 21 L 6 21 Z M 14 3 L 14 8 L 19 8 M 9 12.5 L 16 12.5 M 9 16.5 L 16 16.5"
            case "help":
                return ring + " M 9.5 9.5 C 9.5 6.5 14.5 6.5 14.5 9.5 C 14.5 11.5 12 11.5 12 13.8 M 12 16.8 L 12 16.9"
            case "logout":
                return "M 10 4 L 5 4 L 5 20 L 10 20 M 10 12 L 20 12 M 16 8 L 20 12 L 16 16"
            case "sun":
                return "M 16 12 A 4 4 0 1 1 8 12 A 4 4 0 1 1 16 12 M 12 2.5 L 12 4.5 M 12 19.5 L 12 21.5 "
                        + "M 2.5 12 L 4.5 12 M 19.5 12 L 21.5 12 M 5.3 5.3 L 6.7 6.7 M 17.3 17.3 L 18.7 18.7 "
                        + "M 5.3 18.7 L 6.7 17.3 M 17.3 6.7 L 18.7 5.3"
            case "moon":
                return "M 20 14.5 A 8.5 8.5 0 1 1 9.5 4 A 6.5 6.5 0 0 0 20 14.5 Z"
            case "auto":
                return ring + " M 12 3 L 12 21 M 12 3 A 9 9 0 0 0 12 21"
            case "globe":
                return ring + " M 3 12 L 21 12 M 12 3 C 8.5 7 8.5 17 12 21 M 12 3 C 15.5 7 15.5 17 12 21"
            case "mail":
                return "M 3.5 6 L 20.5 6 L 20.5 18 L 3.5 18 Z M 3.5 6.5 L 12 13 L 20.5 6.5"
            case "copy":
                return "M 9 9 L 20 9 L 20 20 L 9 20 Z M 15 9 L 15 4 L 4 4 L 4 15 L 9 15"
            case "gear":
                return "M 15 12 A 3 3 0 1 1 9 12 A 3 3 0 1 1 15 12 "
                        + "M 12 2.5 L 12 5 M 12 19 L 12 21.5 M 2.5 12 L 5 12 M 19 12 L 21.5 12 "
                        + "M 5.3 5.3 L 7 7 M 17 17 L 18.7 18.7 M 5.3 18.7 L 7 17 M 17 7 L 18.7 5.3 "
                        + "M 18 12 A 6 6 0 1 1 6 12 A 6 6 0 1 1 18 12"
            case "update":
                return "M 12 3 L 12 14 M 7.5 9.5 L 12 14 L 16.5 9.5 M 4 15 L 4 20 L 20 20 L 20 15"
            default:
                return ring + " M 12 7.5 L 12 13 M 12 16.5 L 12 16.6"
            }
        }
    }
}
