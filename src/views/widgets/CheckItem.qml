import QtQuick
import QevPlayer

// A full-width row with a label and a check box; click, Enter or Space toggles.
Rectangle {
    id: root
    property string label
    property bool ticked: false
    property bool hovered: mouse.containsMouse
    signal tapped()

    width: parent ? parent.width : 300
    height: 50
    radius: 12
    color: hovered ? Theme.rowFillHovered : Theme.rowFill
    border.width: activeFocus ? 2 : 0
    border.color: Theme.frame
    activeFocusOnTab: true

    Text {
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.leftMargin: 15
        anchors.right: box.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        font: Theme.bodyLarge
        color: Theme.textOnLight
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        id: box
        anchors.right: parent.right
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 3
        color: root.ticked ? Theme.wine : "transparent"
        border.width: 2
        border.color: root.ticked ? Theme.wine : Theme.textOnLight
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: root.ticked
            text: "\u2713"
            color: Theme.text
            font.pixelSize: 16
            font.bold: true
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tapped()
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.tapped()
            event.accepted = true
        }
    }
}
