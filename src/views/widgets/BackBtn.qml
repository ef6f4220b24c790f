import QtQuick
import QevPlayer

// Round back button; a white ring while hovered.
Rectangle {
    id: root
    objectName: "backBtn"
    signal tapped()
    property bool hovered: mouse.containsMouse

    width: 40
    height: 40
    radius: 20
    color: Theme.roundButtonFill
    border.width: hovered ? 2 : 0
    border.color: Theme.frame

    Image {
        anchors.centerIn: parent
        width: 22
        height: 22
        source: "qrc:/assets/images/back.svg"
        sourceSize: Qt.size(44, 44)
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
