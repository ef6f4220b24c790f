import QtQuick
import QevPlayer

// The players' seek bar in the desktop theme: a thin bar, thicker while the mouse is over it,
// the played part and the thumb white, the rest white at 24 %. Shows and sets the position.
Item {
    id: root
    property var theme: ({})
    property double position: 0
    property double length: 0
    property bool seekable: true
    readonly property bool hovered: mouse.containsMouse
    readonly property double fraction: length > 0 ? Math.min(1, Math.max(0, (mouse.pressed ? dragFraction : position / length))) : 0
    property double dragFraction: 0
    signal seekRequested(double seconds)

    Item {
        id: area
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: root.theme.areaHeight || 36

        Rectangle {
            id: track
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: root.hovered ? (root.theme.barHoverHeight || 5.6) : (root.theme.barHeight || 3.2)
            radius: height / 2
            color: root.theme.barColor || Qt.rgba(1, 1, 1, 0.24)
            Behavior on height { NumberAnimation { duration: root.theme.barTransitionMs || 300 } }
            Rectangle {
                objectName: "seekPlayed"
                width: parent.width * root.fraction
                height: parent.height
                radius: parent.radius
                color: root.theme.playedColor || "white"
            }
        }
        Rectangle {
            objectName: "seekThumb"
            readonly property double size: root.theme.thumbSize || 12
            width: size
            height: size
            radius: size / 2
            x: track.width * root.fraction - size / 2
            anchors.verticalCenter: parent.verticalCenter
            color: root.theme.thumbColor || "white"
            scale: root.hovered || mouse.pressed ? 1.0 : 0.0
            Behavior on scale { NumberAnimation { duration: root.theme.thumbTransitionMs || 150 } }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            enabled: root.length > 0 && root.seekable
            cursorShape: Qt.PointingHandCursor
            function fractionAt(x) { return Math.min(1, Math.max(0, x / width)) }
            onPressed: event => root.dragFraction = fractionAt(event.x)
            onPositionChanged: event => { if (pressed) root.dragFraction = fractionAt(event.x) }
            onReleased: event => root.seekRequested(fractionAt(event.x) * root.length)
        }
    }
}
