import QtQuick
import QevPlayer

// The parental PIN prompt: the code is read once when it opens; a wrong PIN empties the field
// and gives it the keyboard again; after five wrong ones the error line tells how long to wait.
// Tab reaches Ok and Cancel; Enter or Space presses them.
FocusScope {
    id: root
    property alias lockCode: pin.lockCode
    signal unlocked()
    signal cancel()

    PinCodeState {
        id: pin
    }

    function check() {
        if (pin.check(field.text)) {
            root.unlocked()
        } else {
            field.text = ""
            field.input.forceActiveFocus()
        }
    }

    Column {
        anchors.fill: parent
        LockInputWidget {
            id: field
            objectName: "pinField"
            width: parent.width
            input.focus: true
            input.KeyNavigation.tab: okBtn
            onSubmitted: root.check()
        }
        Text {
            objectName: "pinError"
            width: parent.width
            height: 20
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: pin.error
            font: Theme.bodyMedium
            color: Theme.error
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        spacing: 30
        NormalBtn {
            id: okBtn
            objectName: "pinOkButton"
            activeFocusOnTab: true
            KeyNavigation.tab: cancelBtn
            title: MyApp.text("ok", "Ok", MyApp.textRevision)
            color: Theme.okButton
            onTapped: root.check()
        }
        NormalBtn {
            id: cancelBtn
            objectName: "pinCancelButton"
            activeFocusOnTab: true
            KeyNavigation.tab: field.input
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
            color: Theme.cancelButton
            onTapped: root.cancel()
        }
    }
    AfterLayout {
        onFirstLayoutDone: field.input.forceActiveFocus()
    }
}
