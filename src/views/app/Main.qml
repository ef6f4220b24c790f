import QtQuick
import QtQuick.Window

Window {
    id: root
    objectName: "mainWindow"
    width: 1280
    height: 720
    visible: false
    color: "#1b0a14"

    Text {
        objectName: "startupText"
        anchors.centerIn: parent
        color: "#f3d9e6"
        font.pixelSize: 28
        text: "QEV Player"
    }
}
