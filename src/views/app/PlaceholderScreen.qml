import QtQuick
import QevPlayer
import "../widgets"

// Stands in for a screen that is not part of this build yet.
FocusScope {
    id: root
    objectName: "placeholderScreen"
    property string title

    Keys.onEscapePressed: Shell.pop()

    BackgroundWidget {
        anchors.fill: parent
        overlayColor: Theme.panelShade

        HeaderView {
            x: 20
            y: 20
            onBack: Shell.pop()
        }
        Column {
            anchors.centerIn: parent
            spacing: 16
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.title
                font: Theme.headlineLarge
                color: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Coming soon"
                font: Theme.bodyLarge
                color: Theme.textDim
            }
        }
    }
}
