import QtQuick
import QevPlayer

// The device's hardware address and key, each a label beside its value.
Item {
    id: root
    objectName: "settingAccountWidget"
    property var dialog
    property var screenState

    Column {
        anchors.fill: parent
        Repeater {
            model: [
                [MyApp.text("mac_address", "Mac Address", MyApp.textRevision), root.screenState ? root.screenState.deviceAddress : ""],
                [MyApp.text("device_key", "Device Key", MyApp.textRevision), root.screenState ? root.screenState.deviceKey : ""]
            ]
            Row {
                id: row
                required property var modelData
                width: root.width
                height: root.height / 2
                spacing: 20
                Text {
                    textFormat: Text.PlainText
                    width: (row.width - 20) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: row.modelData[0]
                    font: Theme.titleMedium
                    color: Theme.textOnLight
                }
                TextEdit {
                    textFormat: TextEdit.PlainText
                    width: (row.width - 20) / 2
                    anchors.verticalCenter: parent.verticalCenter
                    readOnly: true
                    selectByMouse: true
                    text: row.modelData[1]
                    font: Theme.titleMedium
                    color: Theme.textOnLight
                    wrapMode: TextEdit.WrapAnywhere
                }
            }
        }
    }
}
