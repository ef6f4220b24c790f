import QtQuick
import QevPlayer

// The add form of an Xtream Codes account or an M3U address. Empty fields are outlined once
// the form has been submitted; the marks follow the input. With `kindChoice` the form starts
// with a switch between the two kinds.
FocusScope {
    id: root
    objectName: "addPlaylistWidget"
    property var dialog
    property var screenState
    property bool m3u: false
    property bool kindChoice: false
    property bool submitted: false
    readonly property var missing: submitted && screenState ? screenState.missingFields(m3u, titleField.text, addressField.text, userField.text, passwordField.text) : []

    function submit() {
        submitted = true
        root.screenState.submitAdd(m3u, titleField.text, addressField.text, userField.text, passwordField.text)
    }

    Component.onCompleted: Qt.callLater(() => titleField.input.forceActiveFocus())

    Connections {
        target: root.screenState
        function onAddFinished(ok) {
            if (ok && root.dialog)
                root.dialog.finish(true)
        }
    }

    Column {
        anchors.fill: parent
        spacing: 6
        Row {
            visible: root.kindChoice
            height: visible ? 44 : 0
            spacing: 12
            Repeater {
                model: [{ name: "addKindXtream", m3u: false, label: MyApp.text("add_xtream", "Add xtream codes", MyApp.textRevision) },
                        { name: "addKindM3u", m3u: true, label: MyApp.text("add_m3u", "Add m3u", MyApp.textRevision) }]
                delegate: NormalBtn {
                    required property var modelData
                    objectName: modelData.name
                    width: 190
                    height: 38
                    radius: 19
                    title: modelData.label
                    textStyle: Theme.bodyLarge
                    color: root.m3u === modelData.m3u ? Theme.okButton : Theme.cancelButton
                    border.width: hovered || root.m3u === modelData.m3u ? 2 : 0
                    onTapped: root.m3u = modelData.m3u
                }
            }
        }
        NormalInputWidget {
            id: titleField
            objectName: "addTitleField"
            width: parent.width
            hint: "Title"
            valid: root.missing.indexOf("title") < 0
            input.focus: true
            input.KeyNavigation.tab: addressField.input
            onSubmitted: addressField.input.forceActiveFocus()
        }
        NormalInputWidget {
            id: addressField
            objectName: "addAddressField"
            width: parent.width
            height: root.m3u ? 90 : 60
            hint: root.m3u ? "m3u url.." : "http://server_domain:8080"
            valid: root.missing.indexOf("address") < 0
            input.KeyNavigation.tab: root.m3u ? okBtn : userField.input
            // The last field of the M3U form sends it.
            onSubmitted: root.m3u ? root.submit() : userField.input.forceActiveFocus()
        }
        NormalInputWidget {
            id: userField
            objectName: "addUserField"
            visible: !root.m3u
            width: parent.width
            hint: MyApp.text("user_name", "Username", MyApp.textRevision)
            valid: root.missing.indexOf("username") < 0
            input.KeyNavigation.tab: passwordField.input
            onSubmitted: passwordField.input.forceActiveFocus()
        }
        NormalInputWidget {
            id: passwordField
            objectName: "addPasswordField"
            visible: !root.m3u
            width: parent.width
            hint: MyApp.text("password", "Password", MyApp.textRevision)
            valid: root.missing.indexOf("password") < 0
            input.echoMode: TextInput.Password
            input.KeyNavigation.tab: okBtn
            onSubmitted: root.submit()
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        spacing: 30
        NormalBtn {
            id: okBtn
            objectName: "addOkButton"
            activeFocusOnTab: true
            title: MyApp.text("ok", "Ok", MyApp.textRevision)
            color: Theme.okButton
            KeyNavigation.tab: cancelBtn
            onTapped: root.submit()
        }
        NormalBtn {
            id: cancelBtn
            objectName: "addCancelButton"
            activeFocusOnTab: true
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
            color: Theme.cancelButton
            KeyNavigation.tab: titleField.input
            onTapped: root.dialog.close()
        }
    }
}
