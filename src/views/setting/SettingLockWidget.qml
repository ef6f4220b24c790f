pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The PIN change form: current, new and confirmation; the failing checks outline their fields.
// The current field has the keyboard when it opens; Enter in a field moves on to the next one,
// and in the confirmation sends the form as OK does.
FocusScope {
    id: root
    objectName: "settingLockWidget"
    property var dialog
    property var screenState
    property var invalid: []

    function submit() {
        root.invalid = root.screenState.changeLockCode(current.text, newPin.text, confirm.text)
        if (root.invalid.length === 0) {
            current.text = ""
            newPin.text = ""
            confirm.text = ""
            root.dialog.finish(true)
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        width: 350
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: MyApp.text("password", "Password", MyApp.textRevision).replace(/:/g, "")
            font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 18), Theme.fontWeightBold)
            color: Theme.textOnLight
        }
        LockInputWidget {
            id: current
            objectName: "currentPinField"
            width: 350
            valid: root.invalid.indexOf("current") < 0
            input.focus: true
            input.KeyNavigation.tab: newPin.input
            onSubmitted: newPin.input.forceActiveFocus()
            border.color: valid ? (input.activeFocus ? Theme.accent : "transparent") : Theme.error
        }
        Text {
            textFormat: Text.PlainText
            text: MyApp.text("net_pass", "New Password", MyApp.textRevision).replace(/:/g, "")
            font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 18), Theme.fontWeightBold)
            color: Theme.textOnLight
        }
        LockInputWidget {
            id: newPin
            objectName: "newPinField"
            width: 350
            valid: root.invalid.indexOf("new") < 0
            input.KeyNavigation.tab: confirm.input
            onSubmitted: confirm.input.forceActiveFocus()
            border.color: valid ? (input.activeFocus ? Theme.accent : "transparent") : Theme.error
        }
        Text {
            textFormat: Text.PlainText
            text: MyApp.text("confirm_password", "Confirm Password", MyApp.textRevision).replace(/:/g, "")
            font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 18), Theme.fontWeightBold)
            color: Theme.textOnLight
        }
        LockInputWidget {
            id: confirm
            objectName: "confirmPinField"
            width: 350
            valid: root.invalid.indexOf("confirm") < 0
            input.KeyNavigation.tab: okBtn
            onSubmitted: root.submit()
            border.color: valid ? (input.activeFocus ? Theme.accent : "transparent") : Theme.error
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
            radius: 30
            title: MyApp.text("ok", "OK", MyApp.textRevision)
            color: Theme.okButton
            KeyNavigation.tab: cancelBtn
            onTapped: root.submit()
        }
        NormalBtn {
            id: cancelBtn
            objectName: "pinCancelButton"
            activeFocusOnTab: true
            radius: 30
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
            color: Theme.cancelButton
            KeyNavigation.tab: current.input
            onTapped: root.dialog.close()
        }
    }
}
