import QtQuick

// Shown by the players when a stream cannot be played.
Image {
    objectName: "nosignalWidget"
    source: "qrc:/assets/images/signallost.png"
    fillMode: Image.PreserveAspectCrop
}
