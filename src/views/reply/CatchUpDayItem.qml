import QtQuick
import QevPlayer

// A day of the guide: the weekday in the interface language above the month and day.
Rectangle {
    id: root
    property string weekday
    property string monthDay
    property bool selected: false
    property bool hovered: mouse.containsMouse
    signal tapped()

    height: 60
    radius: 12
    color: hovered ? Theme.accent : (selected ? Theme.wine : "transparent")
    border.width: hovered || activeFocus ? 2 : 0
    border.color: Theme.frame
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            text: root.weekday
            font: Theme.bodyMedium
            color: Theme.text
        }
        Text {
            textFormat: Text.PlainText
            text: root.monthDay
            font: Theme.withSize(Theme.bodyLarge, 16)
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
