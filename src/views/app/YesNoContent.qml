import QtQuick
import QevPlayer

// The question of a yes/no dialog with its Ok and Cancel buttons.
Item {
    id: root
    property string message
    signal ok()
    signal cancel()

    Text {
        objectName: "dialogMessage"
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 30
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.message
        font: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
        color: Theme.textOnLight
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 30
        NormalBtn {
            objectName: "okButton"
            title: MyApp.text("ok", "Ok", MyApp.textRevision)
            color: Theme.okButton
            onTapped: root.ok()
        }
        NormalBtn {
            objectName: "cancelButton"
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
            color: Theme.cancelButton
            onTapped: root.cancel()
        }
    }
}
