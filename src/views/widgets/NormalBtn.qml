import QtQuick
import QevPlayer

// A plain mouse button: a filled box with a centred title; a white border while hovered.
Rectangle {
    id: root
    property string title
    property font textStyle: Theme.titleMedium
    property color textColor: Theme.text
    property bool hovered: mouse.containsMouse
    signal tapped()

    width: 150
    height: 50
    radius: 30
    border.width: hovered ? 2 : 0
    border.color: Theme.frame

    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.margins: 4
        text: root.title
        font: root.textStyle
        color: root.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
