import QtQuick
import QevPlayer
import "../widgets"

// The first screen: logo and loader while the playlist repository loads; the device identity
// appears at the bottom once both values are known.
FocusScope {
    id: root
    objectName: "splashScreen"

    SplashScreenState {
        id: state
        objectName: "splashState"
    }

    BackgroundWidget {
        anchors.fill: parent
        overlayColor: Qt.rgba(0, 0, 0, 0.45)

        Column {
            anchors.centerIn: parent
            spacing: 20
            Image {
                objectName: "splashLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 60
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/logo.png"
            }
            AnimatedImage {
                objectName: "splashLoader"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 70
                height: width * (sourceSize.height > 0 ? sourceSize.height / sourceSize.width : 1)
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/loader.gif"
                playing: true
            }
        }

        Column {
            objectName: "deviceBlock"
            visible: state.showDevice
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.bottomMargin: 20
            spacing: 4
            TextEdit {
                objectName: "deviceAddressLine"
                readOnly: true
                selectByMouse: true
                text: state.deviceLine(MyApp.text("mac_address", "Mac Address", state.tick), state.deviceAddress)
                font: Theme.titleMedium
                color: "white"
                selectionColor: Theme.accent
            }
            TextEdit {
                objectName: "deviceKeyLine"
                readOnly: true
                selectByMouse: true
                text: state.deviceLine(MyApp.text("device_key", "Device Key", state.tick), state.deviceKey)
                font: Theme.titleMedium
                color: "white"
                selectionColor: Theme.accent
            }
        }
    }
}
