import QtQuick
import QevPlayer

// A plain button: a filled box with a centred title; a white border while hovered or while it
// has the keyboard. Inside a dialog it can take the keyboard (activeFocusOnTab); Enter or Space
// then presses it.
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
    border.width: hovered || activeFocus ? 2 : 0
    border.color: Theme.frame

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            root.tapped()
        }
    }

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
