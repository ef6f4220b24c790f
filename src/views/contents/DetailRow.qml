import QtQuick
import QevPlayer

// One detail line: a label and its value.
Row {
    id: root
    property string label
    property string value
    width: parent ? parent.width : 400
    spacing: 10
    Text {
        id: name
        textFormat: Text.PlainText
        text: root.label
        font: Theme.withSize(Theme.titleMedium, 20)
        color: Theme.text
    }
    Text {
        objectName: "value"
        textFormat: Text.PlainText
        width: root.width - name.width - root.spacing
        anchors.baseline: name.baseline
        text: root.value
        elide: Text.ElideRight
        font: Theme.bodyLarge
        color: Theme.text
    }
}
