import QtQuick
import QevPlayer

// The keyboard focus on a list row or tile: a white frame over it.
Rectangle {
    anchors.fill: parent
    color: "transparent"
    radius: 8
    border.width: 2
    border.color: Theme.frame
}
