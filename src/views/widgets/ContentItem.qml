import QtQuick
import QevPlayer

// A poster tile of a grid: picture with a title band; grows and gains a frame while hovered.
Item {
    id: root
    property string title
    property string icon
    property bool fit: false
    property bool large: false
    property bool hovered: mouse.containsMouse
    // The owner's keyboard mark: drawn as the hover.
    property bool selected: false
    readonly property bool marked: hovered || selected
    signal tapped()
    signal hoverEntered()

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: root.marked ? 0 : (root.large ? 10 : 5)
        radius: 12
        color: Theme.posterFill
        border.width: root.marked ? 2 : 0
        border.color: Theme.frame
        clip: true

        Item {
            anchors.fill: parent
            anchors.margins: 2
            Image {
                id: picture
                anchors.fill: parent
                anchors.margins: root.fit ? 10 : 0
                // Through the poster cache, decoded at the tile's size.
                source: Posters.url(root.icon)
                sourceSize: Qt.size(Math.ceil(root.width), Math.ceil(root.height))
                fillMode: root.fit ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                asynchronous: true
                cache: true
            }
            Rectangle {
                anchors.fill: parent
                visible: picture.status !== Image.Ready
                color: Theme.posterPlaceholder
                radius: 6
                Image {
                    anchors.centerIn: parent
                    width: parent.width * 0.6
                    height: parent.height * 0.6
                    source: "qrc:/assets/images/default.png"
                    // Decoded once at the drawn size: the software renderer would otherwise
                    // scale the full picture for every tile on every frame.
                    sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                    fillMode: Image.PreserveAspectFit
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: root.large ? 50 : 40
                color: Theme.titleBand
                MarqueeText {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: root.title
                    font: Theme.withSize(Theme.bodySmall, root.large ? 16 : 14)
                    running: true
                }
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        // Only a pointer that moves marks the tile: one at rest that a tile slides under (the
        // grid scrolled by keys, the screen shown again) leaves the keyboard's place alone.
        property point entry
        property bool marked
        onEntered: {
            entry = mapToItem(null, mouseX, mouseY)
            marked = false
        }
        onPositionChanged: {
            const at = mapToItem(null, mouseX, mouseY)
            if (!marked && (at.x !== entry.x || at.y !== entry.y)) {
                marked = true
                root.hoverEntered()
            }
        }
        onClicked: root.tapped()
    }
}
