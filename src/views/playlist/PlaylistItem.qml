import QtQuick
import QevPlayer

// One playlist of the grid: its name in bold, a white border while highlighted (a thin one
// while the pointer is over it), a green dot after the name when it is the selected playlist.
Rectangle {
    id: root
    property string name
    property bool selectedPlaylist: false
    property bool highlighted: false
    signal tapped()

    height: 65
    radius: 10
    color: Theme.rowFill
    border.width: highlighted ? 3 : (mouse.containsMouse ? 1 : 0)
    border.color: Theme.frame

    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 24)
        spacing: 8
        Text {
            objectName: "playlistName"
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, root.width - 24 - (dot.visible ? dot.width + 8 : 0))
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            font: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
            color: Theme.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            id: dot
            objectName: "selectedDot"
            visible: root.selectedPlaylist
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: Theme.selectedMark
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
