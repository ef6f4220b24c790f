import QtQuick
import QevPlayer

// One row of a category list: title (scrolling while hovered or selected) and item count.
Item {
    id: root
    property string title
    property int count: 0
    property bool selected: false
    // The owner's keyboard mark: a white frame, as the hover has.
    property bool keyboardMark: false
    property bool hovered: mouse.containsMouse
    signal tapped()

    width: parent ? parent.width : 300
    height: 40
    clip: true

    // Rounded on the right only: the left corners lie outside the clip.
    Rectangle {
        x: -14
        width: parent.width + 14
        height: parent.height
        radius: 12
        color: root.hovered ? Theme.accent : (root.selected ? Theme.wineSelected : "transparent")
        border.width: root.hovered || root.keyboardMark ? 2 : 0
        border.color: Theme.frame
    }
    MarqueeText {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: number.left
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height
        text: root.title
        font: Theme.withSize(Theme.bodyLarge, 20)
        running: root.hovered || root.selected || root.keyboardMark
    }
    Text {
        id: number
        objectName: "categoryCount"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.count
        font: Theme.withSize(Theme.bodyLarge, 20)
        color: Theme.text
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tapped()
    }
}
