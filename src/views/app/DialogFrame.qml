import QtQuick
import QtQuick.Controls
import QevPlayer

// A modal dialog over a dark barrier; a click outside or Escape closes it without any action.
// kind "alert": titled frame around the caller's content; "yesno": the Ok/Cancel question;
// "lock": the parental PIN prompt; "progress": only the spinner.
// The content of an "alert" gets this frame as its `dialog` property: `dialog.finish(value)`
// closes it and hands the value to the caller's result action; `dialog.close()` only closes.
// The content has the keyboard from the start. A progress overlay stays until its caller
// closes it: its request is still running.
Popup {
    id: frame
    objectName: "dialogFrame_" + kind
    property int dialogId: 0
    property string kind: "alert"
    property var args: ({})
    property bool accepted: false
    property var result
    readonly property bool framed: kind !== "progress"

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: kind === "progress" ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: framed ? args.width : 120
    height: framed ? args.height : 120
    padding: 0
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 } }

    Overlay.modal: Rectangle {
        objectName: "dialogBarrier"
        color: Theme.dialogBarrier
    }
    background: Rectangle {
        color: frame.framed ? Theme.dialogBody : "transparent"
        radius: frame.framed ? 4 : 0
    }

    function finish(value) {
        result = value
        accepted = true
        close()
    }

    contentItem: FocusScope {
        objectName: "dialog_" + frame.kind
        focus: true
        Column {
            anchors.fill: parent
            visible: frame.framed
            Item {
                width: parent.width
                height: 50
                Image {
                    anchors.fill: parent
                    source: "qrc:/assets/images/modal_header.png"
                    fillMode: Image.Stretch
                }
                Text {
                    objectName: "dialogTitle"
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: frame.args.title || ""
                    font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 20), Theme.fontWeightBold)
                    color: Theme.text
                }
            }
            Loader {
                id: body
                focus: true
                width: parent.width
                height: parent.height - 50
                sourceComponent: frame.kind === "yesno" ? yesNo : (frame.kind === "lock" ? lock : (frame.kind === "alert" ? alert : null))
            }
        }
        LoadingWidget {
            anchors.centerIn: parent
            visible: frame.kind === "progress"
        }
    }

    Component {
        id: yesNo
        YesNoContent {
            focus: true
            message: frame.args.message || ""
            onOk: frame.finish(true)
            onCancel: frame.close()
        }
    }
    Component {
        id: lock
        // The prompt sits in the titled frame with the default inner margins.
        FocusScope {
            focus: true
            PinCodeWidget {
                anchors.fill: parent
                anchors.leftMargin: 15
                anchors.topMargin: 30
                anchors.rightMargin: 15
                anchors.bottomMargin: 20
                focus: true
                lockCode: frame.args.lockCode || ""
                onUnlocked: frame.finish(true)
                onCancel: frame.close()
            }
        }
    }
    Component {
        id: alert
        FocusScope {
            focus: true
            readonly property var pad: frame.args.padding || [15, 30, 15, 20]
            Loader {
                objectName: "dialogContent"
                focus: true
                anchors.fill: parent
                anchors.leftMargin: parent.pad[0]
                anchors.topMargin: parent.pad[1]
                anchors.rightMargin: parent.pad[2]
                anchors.bottomMargin: parent.pad[3]
                Component.onCompleted: setSource(frame.args.contentUrl, Object.assign({ dialog: frame, focus: true }, frame.args.properties || {}))
            }
        }
    }

    onClosed: {
        Shell.dialogFinished(dialogId, accepted, result)
        destroy()
    }
}
