import QtQuick
import QevPlayer

// One row of a channel list: number, logo, favourite heart and the title, which scrolls
// sideways while the row is selected or hovered. The keyboard focus draws the hover look.
Item {
    id: root
    property string number
    property string title
    property string icon
    property bool liked: false
    property bool selected: false
    property bool keyboardFocused: false
    property bool hovered: mouse.containsMouse
    readonly property bool marked: hovered || keyboardFocused
    signal tapped()

    width: parent ? parent.width : 400
    height: 45
    clip: true

    // Rounded on the right only: the left corners lie outside the clip. Margins: 10 left,
    // 5 right and bottom.
    Rectangle {
        x: -14
        width: parent.width + 14 - 5
        height: parent.height - 5
        radius: 12
        color: root.marked ? Theme.accent : (root.selected ? Theme.wineSelected : "transparent")
        border.width: root.marked ? 2 : 0
        border.color: Theme.frame
    }
    TextMetrics {
        id: numberColumn
        font: Theme.bodyLarge
        text: "000000"
    }
    Row {
        id: line
        x: 10
        width: parent.width - 15
        height: parent.height - 5
        spacing: 10
        // A column as wide as six digits, so that the names line up from 1 to 100000.
        Text {
            id: numberText
            objectName: "channelNumber"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: numberColumn.advanceWidth
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
            text: root.number
            font: Theme.bodyLarge
            color: Theme.text
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            Image {
                id: logo
                anchors.fill: parent
                // Through the poster cache, which bounds every download.
                source: Posters.url(root.icon)
                sourceSize: Qt.size(60, 60)
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                visible: status === Image.Ready
            }
            Image {
                anchors.centerIn: parent
                width: 40
                height: 30
                source: "qrc:/assets/images/default.png"
                fillMode: Image.PreserveAspectFit
                visible: logo.status !== Image.Ready
            }
        }
        Text {
            id: heart
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: root.liked
            text: "\u2665"
            font.pixelSize: 20
            color: "red"
        }
        MarqueeText {
            objectName: "channelTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: line.width - numberText.width - 30 - (heart.visible ? heart.width + line.spacing : 0) - 2 * line.spacing
            height: parent.height
            text: root.title
            font: Theme.bodyLarge
            running: root.selected || root.hovered
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tapped()
    }
}
