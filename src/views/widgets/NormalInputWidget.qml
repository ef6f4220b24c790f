import QtQuick
import QevPlayer

// A one-line text field in a wine box; every change is reported. Enter gives up the keyboard
// and reports it (a form moves on to its next field, or sends itself from its last).
Item {
    id: root
    property alias text: input.text
    property string hint
    property bool valid: true
    property alias input: input
    signal changed(string text)
    signal submitted()

    width: parent ? parent.width : 300
    height: 60

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 10
        radius: 6
        color: Theme.inputFill
        border.width: 1.5
        border.color: root.valid ? Theme.inputBorder : Theme.error

        TextInput {
            id: input
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: TextInput.AlignVCenter
            font: Theme.bodyLarge
            color: Theme.text
            clip: true
            selectByMouse: true
            onTextEdited: root.changed(text)
            Keys.onReturnPressed: root.submit()
            Keys.onEnterPressed: root.submit()
            Text {
                textFormat: Text.PlainText
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0
                text: root.hint
                font: input.font
                color: Theme.hint
            }
        }
    }

    function submit() {
        input.focus = false
        root.submitted()
    }
}
