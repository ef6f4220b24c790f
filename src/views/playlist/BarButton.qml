import QtQuick
import QevPlayer

// A text button with an icon for the playlist screen's bottom bar; a white ring while hovered
// or focused.
Rectangle {
    id: root
    property string label
    property string icon
    signal tapped()

    width: content.implicitWidth + 28
    height: 44
    radius: 22
    color: Theme.wine
    border.width: mouse.containsMouse || activeFocus ? 2 : 0
    border.color: Theme.frame
    activeFocusOnTab: true
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            fillMode: Image.PreserveAspectFit
            source: "qrc:/assets/images/" + root.icon
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font: Theme.bodyLarge
            color: Theme.text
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
