import QtQuick
import QevPlayer

// One line of text: cut with an ellipsis, or, while `running` and too long, scrolling sideways
// without end at 50 pixels per second. Grids make one per tile, so the still line is the only
// item made up front: its natural width tells whether the text overflows, and the scrolling
// band is made only while it scrolls.
Item {
    id: root
    property string text
    property font font: Theme.bodyLarge
    property color color: Theme.text
    property int horizontalAlignment: Text.AlignLeft
    property bool running: false
    // A Text's implicit width is the text's full width, whether it is drawn elided or not.
    readonly property bool overflowing: still.implicitWidth > width
    readonly property bool scrolling: running && overflowing
    readonly property int gap: 60

    implicitHeight: still.implicitHeight
    implicitWidth: still.implicitWidth
    clip: true

    Text {
        id: still
        textFormat: Text.PlainText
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

    Loader {
        active: root.scrolling
        anchors.verticalCenter: parent.verticalCenter
        // Two copies side by side, moved left by one copy and its gap, again and again.
        sourceComponent: Item {
            implicitWidth: 2 * first.implicitWidth + root.gap
            implicitHeight: first.implicitHeight
            Text {
                id: first
                textFormat: Text.PlainText
                text: root.text
                font: root.font
                color: root.color
            }
            Text {
                textFormat: Text.PlainText
                x: first.implicitWidth + root.gap
                text: root.text
                font: root.font
                color: root.color
            }
            NumberAnimation on x {
                running: true
                from: 0
                to: -(still.implicitWidth + root.gap)
                duration: (still.implicitWidth + root.gap) / Theme.marqueeSpeed * 1000
                loops: Animation.Infinite
            }
        }
    }
}
