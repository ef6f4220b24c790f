import QtQuick
import QevPlayer

// A player control: an image from assets/images, optionally tinted white at 70 %; a light
// ring while hovered.
Item {
    id: root
    property string fileName
    property int size: 40
    property bool dim: false
    property bool hovered: mouse.containsMouse
    signal tapped()

    width: size
    height: size

    Image {
        anchors.fill: parent
        source: root.dim ? "image://tint/ffffffb3/" + root.fileName : "qrc:/assets/images/" + root.fileName
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        fillMode: Image.PreserveAspectFit
        opacity: root.hovered ? 1.0 : 0.92
        scale: root.hovered ? 1.1 : 1.0
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
