pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The stored languages, the current one marked; a click, Enter or Space chooses.
FocusScope {
    id: root
    objectName: "settingLanguageWidget"
    property var dialog
    property var screenState
    readonly property var languages: screenState ? screenState.languages() : []
    readonly property int currentPosition: {
        for (let i = 0; i < languages.length; ++i) {
            if (screenState && languages[i].code === screenState.languageCode)
                return i
        }
        return -1
    }

    function choose(code) {
        root.screenState.selectLanguage(code)
        root.dialog.finish(code)
    }

    ListView {
        id: list
        objectName: "languageList"
        anchors.fill: parent
        clip: true
        focus: true
        model: root.languages
        currentIndex: Math.max(0, root.currentPosition)
        highlightFollowsCurrentItem: false
        Component.onCompleted: {
            if (root.currentPosition > 5)
                scrollTo.start()
        }
        NumberAnimation {
            id: scrollTo
            target: list
            property: "contentY"
            to: (root.currentPosition - 3) * 40
            duration: 300
        }
        delegate: Rectangle {
            id: row
            required property int index
            required property var modelData
            objectName: "languageRow" + index
            width: list.width
            height: 40
            color: mouse.containsMouse ? Theme.rowFillHovered : "transparent"
            border.width: list.currentIndex === index && list.activeFocus ? 2 : 0
            border.color: Theme.accent
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    radius: 10
                    color: row.index === root.currentPosition ? Theme.accent : "transparent"
                    border.width: 2
                    border.color: row.index === root.currentPosition ? Theme.accent : Theme.textOnLight
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 18), Theme.fontWeightBold)
                    color: Theme.textOnLight
                }
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.choose(row.modelData.code)
            }
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                root.choose(root.languages[list.currentIndex].code)
                event.accepted = true
            }
        }
    }
}
