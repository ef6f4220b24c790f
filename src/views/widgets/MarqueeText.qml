pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// One line of text: cut with an ellipsis, or, while `running` and too long, scrolling sideways
// without end at 50 pixels per second.
Item {
    id: root
    property string text
    property font font: Theme.bodyLarge
    property color color: Theme.text
    property int horizontalAlignment: Text.AlignLeft
    property bool running: false
    readonly property bool overflowing: measure.implicitWidth > width
    readonly property bool scrolling: running && overflowing
    readonly property int gap: 60

    implicitHeight: measure.implicitHeight
    implicitWidth: measure.implicitWidth
    clip: true

    Text {
        id: measure
        visible: false
        text: root.text
        font: root.font
    }

    Text {
        id: still
        visible: !root.scrolling
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: root.horizontalAlignment
        text: root.text
        font: root.font
        color: root.color
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Row {
        id: band
        visible: root.scrolling
        spacing: root.gap
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: 2
            Text {
                text: root.text
                font: root.font
                color: root.color
            }
        }
        NumberAnimation on x {
            id: slide
            running: root.scrolling
            from: 0
            to: -(measure.implicitWidth + root.gap)
            duration: (measure.implicitWidth + root.gap) / Theme.marqueeSpeed * 1000
            loops: Animation.Infinite
            onRunningChanged: if (!running) band.x = 0
        }
    }
}
