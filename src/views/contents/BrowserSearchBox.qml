import QtQuick
import QevPlayer

// The title search of the browser header: a rounded box with a hint, the text and a clear
// button; every change of the text is reported.
Rectangle {
    id: root
    property alias text: input.text
    signal textEdited(string text)
    // The field took the keyboard (a click into it).
    signal focusTaken()

    function takeFocus() { input.forceActiveFocus() }

    height: 35
    radius: 20
    color: Qt.rgba(1, 1, 1, 0.1)
    border.width: input.activeFocus ? 2 : 1
    border.color: Theme.frame

    Text {
        id: glass
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2315"
        font: Theme.withSize(Theme.bodyLarge, 18)
        color: Theme.text
    }
    TextInput {
        id: input
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.leftMargin: 8
        anchors.right: clear.left
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        font: Theme.bodyLarge
        color: Theme.text
        selectionColor: Theme.accent
        onTextEdited: root.textEdited(text)
        onActiveFocusChanged: if (activeFocus) root.focusTaken()
        Text {
            anchors.fill: parent
            visible: input.text === ""
            text: MyApp.text("search", "Search", MyApp.textRevision)
            font: Theme.bodyLarge
            color: Theme.hint
        }
    }
    Text {
        id: clear
        objectName: "searchClear"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: input.text !== ""
        text: "\u2715"
        font: Theme.bodyLarge
        color: Theme.text
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            onClicked: {
                input.clear()
                root.textEdited("")
            }
        }
    }
}
