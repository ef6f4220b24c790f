import QtQuick
import QevPlayer

// One programme line: "start - stop", then the title (Base64 in the guide) on one line.
Item {
    id: root
    property double startTimestamp: 0
    property double stopTimestamp: 0
    property string encodedTitle
    property bool highlighted: false
    property bool compact: false
    signal tapped()

    width: parent ? parent.width : 400
    height: line.implicitHeight + (compact ? 5 : 10)

    Row {
        id: line
        width: parent.width
        spacing: root.compact ? 10 : 20
        Text {
            id: times
            textFormat: Text.PlainText
            text: MyApp.formatTime(root.startTimestamp) + " - " + MyApp.formatTime(root.stopTimestamp)
            font: root.compact ? Theme.bodyMedium : Theme.bodyLarge
            color: root.highlighted ? Theme.amber : Theme.text
        }
        Text {
            textFormat: Text.PlainText
            width: line.width - times.width - line.spacing
            text: MyApp.decodeBase64(root.encodedTitle)
            font: times.font
            color: times.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
    }
}
