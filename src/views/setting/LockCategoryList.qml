pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The categories of one kind with a check box each; OK stores the ticked ids as that kind's
// hidden list, Cancel drops the changes. The list has the keyboard when it opens: Up and Down
// move, Enter or Space ticks, Tab goes on to OK and Cancel.
FocusScope {
    id: root
    objectName: "lockCategoryList"
    property var dialog
    property var screenState
    property int kind: 0
    readonly property var categories: screenState ? screenState.lockCategories(kind) : []
    property var locked: screenState ? screenState.lockedIds(kind) : []

    function toggle(id) {
        const next = root.locked.slice()
        const at = next.indexOf(id)
        if (at >= 0)
            next.splice(at, 1)
        else
            next.push(id)
        root.locked = next
    }

    ListView {
        id: list
        objectName: "lockCategoryRows"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.bottomMargin: 20
        clip: true
        focus: true
        model: root.categories
        keyNavigationEnabled: true
        delegate: Rectangle {
            id: row
            required property int index
            required property var modelData
            readonly property bool ticked: root.locked.indexOf(modelData.id) >= 0
            objectName: "lockCategoryRow" + index
            width: list.width
            height: 40
            color: mouse.containsMouse ? Theme.rowFillHovered : "transparent"
            border.width: list.currentIndex === index && list.activeFocus ? 2 : 0
            border.color: Theme.accent
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    color: row.ticked ? Theme.accent : "transparent"
                    border.width: 2
                    border.color: row.ticked ? Theme.accent : Theme.textOnLight
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: list.width - 60
                    text: row.modelData.title
                    font: Theme.bodyLarge
                    color: Theme.textOnLight
                    elide: Text.ElideRight
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    list.currentIndex = row.index
                    root.toggle(row.modelData.id)
                }
            }
        }
        KeyNavigation.tab: okBtn
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) && list.currentIndex >= 0) {
                root.toggle(root.categories[list.currentIndex].id)
                event.accepted = true
            }
        }
    }
    Row {
        id: buttons
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        spacing: 30
        NormalBtn {
            id: okBtn
            objectName: "lockOkButton"
            activeFocusOnTab: true
            radius: 25
            title: MyApp.text("ok", "Ok", MyApp.textRevision).toUpperCase()
            color: Theme.okButton
            KeyNavigation.tab: cancelBtn
            onTapped: {
                root.screenState.saveLockedIds(root.kind, root.locked)
                root.dialog.finish(true)
            }
        }
        NormalBtn {
            id: cancelBtn
            objectName: "lockCancelButton"
            activeFocusOnTab: true
            radius: 25
            title: MyApp.text("cancel", "Cancel", MyApp.textRevision).toUpperCase()
            color: Theme.cancelButton
            KeyNavigation.tab: list
            onTapped: root.dialog.close()
        }
    }
}
