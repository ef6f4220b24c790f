import QtQuick
import QevPlayer

// The record control: a red dot to start, a red square while recording; a light ring while
// hovered.
Item {
    id: root
    property int size: 40
    property bool recording: false
    property bool hovered: mouse.containsMouse
    signal tapped()

    width: size
    height: size

    Rectangle {
        anchors.centerIn: parent
        width: root.size * 0.8
        height: width
        radius: width / 2
        color: "transparent"
        border.color: "white"
        border.width: root.hovered ? 3 : 2
        opacity: root.hovered ? 1.0 : 0.92
        Rectangle {
            anchors.centerIn: parent
            width: root.recording ? parent.width * 0.36 : parent.width * 0.5
            height: width
            radius: root.recording ? 2 : width / 2
            color: "#E53935"
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
