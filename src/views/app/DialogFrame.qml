import QtQuick
import QtQuick.Controls
import QevPlayer
import "../widgets"

// A modal dialog over a dark barrier; a click outside or Escape closes it without any action.
// kind "alert": titled frame around the caller's content; "yesno": the Ok/Cancel question;
// "lock": the parental PIN prompt; "progress": only the spinner.
Popup {
    id: frame
    objectName: "dialogFrame_" + kind
    property int dialogId: 0
    property string kind: "alert"
    property var args: ({})
    property bool accepted: false
    readonly property bool framed: kind !== "progress"

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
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

    function accept() {
        accepted = true
        close()
    }

    contentItem: Item {
        objectName: "dialog_" + frame.kind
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
                    anchors.centerIn: parent
                    text: frame.args.title || ""
                    font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 20), Theme.fontWeightBold)
                    color: "white"
                }
            }
            Loader {
                id: body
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
            message: frame.args.message || ""
            onOk: frame.accept()
            onCancel: frame.close()
        }
    }
    Component {
        id: lock
        // The prompt sits in the titled frame with the default inner margins.
        Item {
            PinCodeWidget {
                anchors.fill: parent
                anchors.leftMargin: 15
                anchors.topMargin: 30
                anchors.rightMargin: 15
                anchors.bottomMargin: 20
                focus: true
                lockCode: frame.args.lockCode || ""
                onUnlocked: frame.accept()
                onCancel: frame.close()
            }
        }
    }
    Component {
        id: alert
        Item {
            readonly property var pad: frame.args.padding || [15, 30, 15, 20]
            Loader {
                id: custom
                anchors.fill: parent
                anchors.leftMargin: parent.pad[0]
                anchors.topMargin: parent.pad[1]
                anchors.rightMargin: parent.pad[2]
                anchors.bottomMargin: parent.pad[3]
                Component.onCompleted: setSource(frame.args.contentUrl, Object.assign({ dialog: frame }, frame.args.properties || {}))
            }
        }
    }

    onClosed: {
        Shell.dialogFinished(dialogId, accepted)
        destroy()
    }
}
