import QtQuick
import QevPlayer

// Placeholder of a missing poster or logo.
Rectangle {
    objectName: "contentDefaultImage"
    color: Theme.placeholderFill
    clip: true
    Image {
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.6, sourceSize.width)
        height: Math.min(parent.height * 0.6, sourceSize.height)
        source: "qrc:/assets/images/logo1.png"
        fillMode: Image.PreserveAspectFit
    }
}
