import QtQuick
import QevPlayer

// The parental PIN prompt: the code is read once when it opens; a wrong PIN empties the field
// and gives it the keyboard again; after five wrong ones the error line tells how long to wait.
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
            objectName: "pinOkButton"
            title: MyApp.text("ok", "Ok", MyApp.textRevision)
            color: Theme.okButton
            onTapped: root.check()
        }
        NormalBtn {
            objectName: "pinCancelButton"
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
            color: Theme.cancelButton
            onTapped: root.cancel()
        }
    }
    AfterLayout {
        onFirstLayoutDone: field.input.forceActiveFocus()
    }
}
