import QtQuick
import QevPlayer

// Small icon button: white, orange while hovered or selected.
Item {
    id: root
    property string fileName
    property int size: 32
    property bool selected: false
    property bool hovered: false
    signal hoverEntered()
    signal tapped()

    width: size
    height: size
    activeFocusOnTab: false

    Image {
        anchors.fill: parent
        source: "image://tint/" + (root.hovered || root.selected ? "f57911" : "ffffff") + "/" + root.fileName
        sourceSize: Qt.size(root.size * 2, root.size * 2)
        fillMode: Image.PreserveAspectFit
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: {
            root.hovered = true
            root.hoverEntered()
        }
        onExited: root.hovered = false
        onClicked: root.tapped()
    }
}
