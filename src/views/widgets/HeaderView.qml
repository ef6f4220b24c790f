import QtQuick
import QevPlayer

// Top-left header of the list screens: back button and logo.
Row {
    id: root
    signal back()
    spacing: 10
    BackBtn {
        anchors.verticalCenter: parent.verticalCenter
        onTapped: root.back()
    }
    Image {
        anchors.verticalCenter: parent.verticalCenter
        height: 35
        fillMode: Image.PreserveAspectFit
        source: "qrc:/assets/images/logo.png"
    }
}
