pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The track chooser inside the audio and subtitle dialogs: one ticked entry and OK / CANCEL.
// OK finishes the dialog with the selected index (-1 when nothing is selected: nothing chosen).
Item {
    id: root
    objectName: "setSubtitleWidget"
    property var dialog
    property var labels: []
    property int preselectedIndex: -1
    property int scrollTarget: -1
    property string okText: "OK"
    property string cancelText: "CANCEL"
    property int selectedIndex: preselectedIndex

    ListView {
        id: list
        objectName: "trackList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: 20
        clip: true
        spacing: 0
        model: root.labels
        boundsBehavior: Flickable.StopAtBounds
        delegate: CheckItem {
            required property int index
            required property string modelData
            objectName: "trackEntry" + index
            width: list.width
            label: modelData
            ticked: index === root.selectedIndex
            onTapped: root.selectedIndex = index
        }
        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            duration: 300
        }
        Component.onCompleted: if (root.scrollTarget >= 0) Qt.callLater(() => {
            scroll.to = Math.min(root.scrollTarget * 50, Math.max(0, list.contentHeight - list.height))
            scroll.start()
        })
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.bottom: parent.bottom
        spacing: 15
        NormalBtn {
            objectName: "trackOk"
            width: 150; height: 50; radius: 25
            color: "#772A2A"
            title: root.okText
            onTapped: if (root.dialog) root.dialog.finish(root.selectedIndex)
        }
        NormalBtn {
            objectName: "trackCancel"
            width: 150; height: 50; radius: 25
            color: "black"
            title: root.cancelText
            onTapped: if (root.dialog) root.dialog.close()
        }
    }
}
