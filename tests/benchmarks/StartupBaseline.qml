import QtQuick

// The whole user interface of the start-up yardstick.
Rectangle {
    color: "#0b1220"
}
