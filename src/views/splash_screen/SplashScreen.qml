import QtQuick
import QevPlayer

// The first screen: logo and loader while the playlist repository loads; the device identity
// appears at the bottom once both values are known.
FocusScope {
    id: root
    objectName: "splashScreen"

    SplashScreenState {
        id: splashState
        objectName: "splashState"
    }

    BackgroundWidget {
        anchors.fill: parent
        overlayColor: Theme.splashShade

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
            visible: splashState.showDevice
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.bottomMargin: 20
            spacing: 4
            TextEdit {
                objectName: "deviceAddressLine"
                readOnly: true
                selectByMouse: true
                text: splashState.deviceLine(MyApp.text("mac_address", "Mac Address", splashState.tick), splashState.deviceAddress)
                font: Theme.titleMedium
                color: Theme.text
                selectionColor: Theme.accent
            }
            TextEdit {
                objectName: "deviceKeyLine"
                readOnly: true
                selectByMouse: true
                text: splashState.deviceLine(MyApp.text("device_key", "Device Key", splashState.tick), splashState.deviceKey)
                font: Theme.titleMedium
                color: Theme.text
                selectionColor: Theme.accent
            }
        }
    }
}
