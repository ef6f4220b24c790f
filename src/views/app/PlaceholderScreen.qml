import QtQuick
import QevPlayer

// Stands in for a screen that is not part of this build yet: its title and the way back.
FocusScope {
    id: root
    objectName: "placeholderScreen"
    property string title
    property string titleKey
    // What the real screen would have been opened with.
    property var arguments: ({})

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
                objectName: "placeholderTitle"
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.titleKey ? MyApp.text(root.titleKey, root.title, MyApp.textRevision) : root.title
                font: Theme.headlineLarge
                color: Theme.text
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Coming soon"
                font: Theme.bodyLarge
                color: Theme.textDim
            }
        }
    }
}
