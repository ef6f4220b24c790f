import QtQuick
import QevPlayer

// A programme of the day: start time, a "Live" label on air or the archive mark, the title.
Rectangle {
    id: root
    property string time
    property string title
    // "live", "archive" or "".
    property string badge
    property bool hovered: mouse.containsMouse
    signal tapped()

    height: Math.max(44, line.implicitHeight + 20)
    radius: 12
    color: hovered ? Theme.accent : "transparent"
    border.width: hovered ? 1.5 : (activeFocus ? 2 : 0)
    border.color: Theme.frame

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }

    Row {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12
        Text {
            id: timeText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.time
            font: Theme.withSize(Theme.bodyMedium, 15)
            color: Theme.text
        }
        Item {
            id: badgeBox
            anchors.verticalCenter: parent.verticalCenter
            width: root.badge === "live" ? 40 : (root.badge === "archive" ? 18 : 0)
            height: 20
            Rectangle {
                objectName: "liveBadge"
                visible: root.badge === "live"
                anchors.fill: parent
                radius: 6
                color: Theme.error
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "Live"
                    font: Theme.withSize(Theme.bodySmall, 11)
                    color: Theme.text
                }
                // A click on the label itself does nothing.
                MouseArea { anchors.fill: parent }
            }
            Image {
                objectName: "archiveBadge"
                visible: root.badge === "archive"
                anchors.centerIn: parent
                height: 18
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/image_catch.png"
            }
        }
        Text {
            textFormat: Text.PlainText
            width: line.width - timeText.width - badgeBox.width - 2 * line.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            wrapMode: Text.Wrap
            font: Theme.withSize(Theme.bodyLarge, 17)
            color: Theme.text
        }
    }
}
