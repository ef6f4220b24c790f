import QtQuick
import QevPlayer

// The PIN field: hidden characters, at most four; Enter gives up the focus, then submits.
Rectangle {
    id: root
    property alias text: input.text
    property bool valid: true
    property alias input: input
    signal submitted(string text)

    width: parent ? parent.width : 300
    height: 50
    radius: 4
    color: Theme.inputFill
    border.width: 2
    border.color: valid ? "transparent" : Theme.error

    TextInput {
        id: input
        objectName: "pinInput"
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        font: Theme.withSize(Theme.titleLarge, 20)
        color: Theme.text
        echoMode: TextInput.Password
        passwordCharacter: "\u2022"
        maximumLength: 4
        inputMethodHints: Qt.ImhPreferNumbers
        clip: true
        selectByMouse: true
        Component.onCompleted: font.letterSpacing = 20

        Text {
            textFormat: Text.PlainText
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: "****"
            font: input.font
            color: Theme.pinHint
        }
        Keys.onReturnPressed: event => root.submit(event)
        Keys.onEnterPressed: event => root.submit(event)
    }
    function submit(event) {
        input.focus = false
        root.forceActiveFocus()
        root.submitted(input.text)
        event.accepted = true
    }
}
