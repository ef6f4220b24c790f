import QtQuick
import QevPlayer

// The question of a yes/no dialog with its Ok and Cancel buttons. Ok has the keyboard when it
// opens; Tab and the arrow keys move between the buttons, Enter or Space presses one.
FocusScope {
    id: root
    property string message
    signal ok()
    signal cancel()

    Text {
        objectName: "dialogMessage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 30
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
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
            id: okBtn
            objectName: "okButton"
            focus: true
            activeFocusOnTab: true
            title: MyApp.text("ok", "Ok", MyApp.textRevision)
            color: Theme.okButton
            KeyNavigation.tab: cancelBtn
            KeyNavigation.right: cancelBtn
            onTapped: root.ok()
        }
        NormalBtn {
            id: cancelBtn
            objectName: "cancelButton"
            activeFocusOnTab: true
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
            color: Theme.cancelButton
            KeyNavigation.tab: okBtn
            KeyNavigation.left: okBtn
            onTapped: root.cancel()
        }
    }
}
