import QtQuick
import QevPlayer

// The body of every screen: the background picture, an overlay colour, then the screen's content.
// Lists inside drag with the mouse as well as scroll with the wheel (Flickable's own behaviour).
Item {
    id: root
    property color overlayColor: "transparent"
    default property alias content: holder.data

    Image {
        anchors.fill: parent
        source: "qrc:/assets/images/background.jpg"
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
    }
    Rectangle {
        anchors.fill: parent
        color: root.overlayColor
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
