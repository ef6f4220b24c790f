pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// Twelve fading dots turning once per 1.2 s, centred in the space given.
Item {
    id: root
    objectName: "loadingWidget"
    implicitWidth: 80
    implicitHeight: 80
    property real size: 80

    Item {
        id: wheel
        width: root.size
        height: root.size
        anchors.centerIn: parent
        opacity: 0.38

        Repeater {
            model: 12
            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 6
                width: wheel.width * 0.13
                height: width
                radius: width / 2
                color: Theme.text
                opacity: 0.15 + 0.85 * (index / 11)
                x: wheel.width / 2 + Math.sin(angle) * (wheel.width / 2 - width) - width / 2
                y: wheel.height / 2 - Math.cos(angle) * (wheel.height / 2 - width) - height / 2
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
