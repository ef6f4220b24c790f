pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QevPlayer

// Plays a movie or an episode full-window (route Player: kind, itemId), or a recording of the
// recordings folder (route Player: recording, its file name).
FocusScope {
    id: root
    objectName: "playerScreen"
    property string kind: "movie"
    property string itemId
    property string recording
    readonly property alias screenState: screenState

    focus: true

    PlayerScreenState {
        id: screenState
        objectName: "playerScreenState"
        kind: root.kind
        itemId: root.itemId
        recording: root.recording
        onCloseRequested: Shell.pop()
        onResumePromptRequested: timeText => {
            if (!root.resumeDialog)
                root.resumeDialog = resumeDialogComponent.createObject(root)
            root.resumeDialog.timeText = timeText
            root.resumeDialog.open()
        }
    }

    // The resume prompt, made when the item asks it: the screen opens without it.
    property Popup resumeDialog: null

    PlayerView {
        id: view
        anchors.fill: parent
        focus: true
        player: screenState.player
        kind: screenState.kind
        item: screenState.item
        marksWatched: screenState.recording.length === 0
        subtitleSize: screenState.subtitleSize
        subtitleMarginX: 20
        subtitleMarginY: 20
        onBackRequested: screenState.goBack()
        onSkipRequested: next => screenState.onSkip(next)
        onPickRequested: item => screenState.pickItem(item)
    }

    // "Resume playback from last position?" over black at 87 %; playback goes on meanwhile.
    Component {
        id: resumeDialogComponent
        Popup {
            id: dialog
            objectName: "resumeDialog"
            property string timeText
            parent: Overlay.overlay
            modal: true
            dim: true
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            x: Math.round((parent.width - width) / 2)
            y: Math.round((parent.height - height) / 2)
            width: 300
            height: 300
            padding: 0
            background: Item {}
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.87) }
            contentItem: Column {
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    topPadding: 10
                    bottomPadding: 10
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: MyApp.text("resume_video", "Resume playback from last position?", MyApp.textRevision)
                    font: Theme.bodyLarge
                    color: Theme.text
                }
                Text {
                    objectName: "resumeTime"
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.timeText
                    font: Theme.titleMedium
                    color: Theme.text
                }
                Item { width: 1; height: 50 }
                NormalBtn {
                    id: resumeOk
                    objectName: "resumeOk"
                    // The prompt works from the keyboard: Ok has it, Tab or the arrows reach Cancel.
                    focus: true
                    activeFocusOnTab: true
                    KeyNavigation.tab: resumeCancel
                    KeyNavigation.down: resumeCancel
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 250; height: 50; radius: 25
                    color: "#772A2A"
                    title: MyApp.text("ok", "Ok", MyApp.textRevision)
                    onTapped: {
                        dialog.close()
                        screenState.resumeAccepted()
                    }
                }
                Item { width: 1; height: 30 }
                NormalBtn {
                    id: resumeCancel
                    objectName: "resumeCancel"
                    activeFocusOnTab: true
                    KeyNavigation.tab: resumeOk
                    KeyNavigation.up: resumeOk
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 250; height: 50; radius: 25
                    color: "black"
                    title: MyApp.text("cancel", "Cancel", MyApp.textRevision)
                    onTapped: dialog.close()
                }
            }
            onClosed: view.forceActiveFocus()
        }
    }
}
