import QtQuick
import QtQuick.Controls
import QevPlayer

// The layer over every player's video: the status overlay (spinner, no-signal picture), the
// top bar, the volume column and the live or transport bottom bar. Logic in
// PlayerControlBarState; this draws it and forwards keys, hovers and clicks.
FocusScope {
    id: root
    objectName: "playerControlBar"
    property MpvPlayer player
    property string kind: "movie"
    property var item
    property bool hasRetry: false
    property bool fullScreen: false
    property bool marksWatched: true
    // The video view under this bar.
    property QtObject video
    // Off in tests that drive the watchdog themselves.
    property bool autoTick: true
    // Another screen is over this player (see PlayerControlBarState.covered).
    property bool covered: false
    readonly property alias barState: barState

    signal backRequested()
    signal skipRequested(bool next)
    signal retryRequested()
    signal pickRequested(var item)
    signal fullScreenToggleRequested()
    signal leaveFullScreenRequested()

    focus: true

    PlayerControlBarState {
        id: barState
        objectName: "controlBarState"
        player: root.player
        kind: root.kind
        item: root.item
        hasRetry: root.hasRetry
        fullScreen: root.fullScreen
        marksWatched: root.marksWatched
        video: root.video
        autoTick: root.autoTick
        covered: root.covered
        onBackRequested: root.backRequested()
        onSkipRequested: next => root.skipRequested(next)
        onRetryRequested: root.retryRequested()
        onPickRequested: item => root.pickRequested(item)
        onFullScreenToggleRequested: root.fullScreenToggleRequested()
        onLeaveFullScreenRequested: root.leaveFullScreenRequested()
        onSearchRequested: {
            if (!root.searchDialog)
                root.searchDialog = searchDialogComponent.createObject(root)
            root.searchDialog.open()
        }
    }

    // The in-player search, made the first time it opens: a player opens without it.
    property Popup searchDialog: null

    readonly property real windowWidth: Window.width
    function updateArea() {
        barState.setArea(root.width, root.windowWidth > 0 ? root.windowWidth : root.width)
    }
    onWidthChanged: updateArea()
    onWindowWidthChanged: updateArea()

    Keys.onPressed: event => {
        event.accepted = barState.handleKeyboard(event.key)
    }

    HoverHandler {
        id: hover
        onPointChanged: if (hovered) barState.onHover()
        onHoveredChanged: if (!hovered) barState.onHoverExit()
    }
    TapHandler {
        onDoubleTapped: barState.toggleFullScreen()
    }

    // Status overlay. The spinner is made while the stream loads, between frames: the stream's
    // first picture is not held up by it.
    Loader {
        anchors.centerIn: parent
        active: barState.status === 2
        asynchronous: true
        sourceComponent: LoadingWidget {
            objectName: "playerLoading"
        }
    }
    // Its full-window picture is read only when a stream is lost.
    Loader {
        anchors.fill: parent
        active: barState.status === 3
        sourceComponent: NosignalWidget {}
    }

    // The recording mark, shown whether or not the bars are; made while recording.
    Loader {
        active: barState.recording
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: barState.small ? 6 : 20
        // Below the top bar's clock while the bars show.
        anchors.topMargin: barState.small ? 6 : barState.barsVisible ? 80 : 20
        sourceComponent: Rectangle {
            objectName: "playerRecMark"
            width: recRow.width + 16
            height: recRow.height + 8
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.6)
            Row {
                id: recRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10; height: 10; radius: 5
                    color: "#E53935"
                }
                Text {
                    objectName: "playerRecText"
                    text: "REC " + barState.recordingTime
                    textFormat: Text.PlainText
                    font: Theme.bodyMedium
                    color: "#E53935"
                }
            }
        }
    }

    // The bars are made the first time they show: a player opens without building them.
    Loader {
        id: barsLoader
        anchors.fill: parent
        property bool wanted: false
        active: wanted
        visible: barState.barsVisible && !barState.small
        Connections {
            target: barState
            function onChanged() { if (barState.barsVisible && !barState.small) barsLoader.wanted = true }
        }
        sourceComponent: Component {
            Item {
                id: bars
                objectName: "playerBars"
                anchors.fill: parent

                // Top bar.
                Item {
                    id: topBar
                    objectName: "playerTopBar"
                    anchors.top: parent.top
                    anchors.topMargin: 30
                    anchors.left: parent.left
                    anchors.leftMargin: 100
                    anchors.right: parent.right
                    anchors.rightMargin: 100
                    height: Math.max(40, clockBox.height)
                    BackBtn {
                        objectName: "playerBack"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        onTapped: barState.goBack()
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0
                        IconBtn1 {
                            objectName: "playerLike"
                            visible: barState.live
                            anchors.verticalCenter: parent.verticalCenter
                            size: 25
                            fileName: barState.liked ? "favorite_on.png" : "favorite.png"
                            onTapped: barState.onLike()
                        }
                        Item { width: barState.live ? 15 : 0; height: 1 }
                        IconBtn1 {
                            objectName: "playerLiveFullScreen"
                            visible: barState.live
                            anchors.verticalCenter: parent.verticalCenter
                            size: 25
                            fileName: "resolution.png"
                            onTapped: barState.toggleFullScreen()
                        }
                        Item { width: barState.live ? 15 : 0; height: 1 }
                        IconBtn1 {
                            objectName: "playerLiveSearch"
                            visible: barState.live
                            anchors.verticalCenter: parent.verticalCenter
                            size: 25
                            fileName: "list.png"
                            onTapped: barState.showSearch()
                        }
                        Item { width: 15; height: 1 }
                        Rectangle {
                            id: clockBox
                            anchors.verticalCenter: parent.verticalCenter
                            width: clock.implicitWidth + 10
                            height: clock.implicitHeight + 6
                            radius: 6
                            color: Qt.rgba(0x4E / 255, 0x14 / 255, 0x3B / 255, 0.89)
                            TimeCounter {
                                id: clock
                                anchors.centerIn: parent
                            }
                        }
                    }
                }

                // Volume column, bottom right.
                Column {
                    objectName: "playerVolume"
                    width: 100
                    anchors.right: parent.right
                    anchors.rightMargin: 30
                    anchors.bottom: bottomBar.top
                    anchors.bottomMargin: 20
                    spacing: 6
                    IconBtn1 {
                        objectName: "playerVolumeUp"
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 40
                        fileName: "volume_up.png"
                        onTapped: barState.volumeUpButton()
                    }
                    Slider {
                        objectName: "playerVolumeSlider"
                        anchors.horizontalCenter: parent.horizontalCenter
                        orientation: Qt.Vertical
                        height: 140
                        from: 0
                        to: 1
                        value: barState.volume / 200
                        onMoved: barState.setVolumeFraction(value)
                        // A click sets the volume and leaves the arrow keys with the bar.
                        focusPolicy: Qt.NoFocus
                        palette.dark: "#2196F3"
                        palette.midlight: "#2196F3"
                    }
                    IconBtn1 {
                        objectName: "playerVolumeDown"
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 40
                        fileName: "volume_down.png"
                        onTapped: barState.volumeDownButton()
                    }
                }

                Item {
                    id: bottomBar
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: barState.live ? 160 : 170

                    // Live information bar.
                    Rectangle {
                        objectName: "playerLiveBar"
                        visible: barState.live
                        anchors.fill: parent
                        anchors.leftMargin: 100
                        anchors.rightMargin: 100
                        anchors.topMargin: 30
                        anchors.bottomMargin: 30
                        radius: 6
                        color: Qt.rgba(0, 0, 0, 0.54)
                        Item {
                            anchors.fill: parent
                            anchors.leftMargin: 15
                            anchors.rightMargin: 15
                            anchors.topMargin: 10
                            anchors.bottomMargin: 10
                            Rectangle {
                                id: logo
                                width: height
                                height: parent.height
                                radius: 4
                                color: "transparent"
                                clip: true
                                Image {
                                    id: logoImage
                                    objectName: "playerLiveLogo"
                                    anchors.fill: parent
                                    // Through the poster cache, which bounds every download.
                                    source: root.item && root.item.icon ? Posters.url(root.item.icon) : ""
                                    sourceSize: Qt.size(200, 200)
                                    fillMode: Image.PreserveAspectFit
                                    asynchronous: true
                                }
                                ContentDefaultImage {
                                    anchors.fill: parent
                                    visible: logoImage.status !== Image.Ready
                                }
                            }
                            Column {
                                anchors.left: logo.right
                                anchors.leftMargin: 20
                                anchors.right: liveRight.left
                                anchors.rightMargin: 20
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    objectName: "playerLiveTitle"
                                    width: parent.width
                                    text: root.item ? root.item.numberedTitle : ""
                                    textFormat: Text.PlainText
                                    font: Theme.titleLarge
                                    color: Theme.text
                                    elide: Text.ElideRight
                                }
                                ProgramItem {
                                    objectName: "playerProgrammeOnAir"
                                    width: parent.width
                                    visible: barState.programmeOnAir.title !== undefined
                                    compact: true
                                    startTimestamp: barState.programmeOnAir.startTimestamp || 0
                                    stopTimestamp: barState.programmeOnAir.stopTimestamp || 0
                                    encodedTitle: barState.programmeOnAir.title || ""
                                }
                                ProgramItem {
                                    objectName: "playerProgrammeNext"
                                    width: parent.width
                                    visible: barState.nextProgramme.title !== undefined
                                    compact: true
                                    startTimestamp: barState.nextProgramme.startTimestamp || 0
                                    stopTimestamp: barState.nextProgramme.stopTimestamp || 0
                                    encodedTitle: barState.nextProgramme.title || ""
                                }
                            }
                            Column {
                                id: liveRight
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10
                                Row {
                                    spacing: 15
                                    ImageButton {
                                        objectName: "playerLivePrevious"
                                        size: 50
                                        fileName: "previous.png"
                                        onTapped: barState.onSkip(false)
                                    }
                                    ImageButton {
                                        objectName: "playerLivePlayPause"
                                        size: 50
                                        fileName: barState.playIcon
                                        onTapped: barState.playOrPause()
                                    }
                                    ImageButton {
                                        objectName: "playerLiveNext"
                                        size: 50
                                        fileName: "next.png"
                                        onTapped: barState.onSkip(true)
                                    }
                                    RecordButton {
                                        objectName: "playerLiveRecord"
                                        size: 50
                                        recording: barState.recording
                                        onTapped: barState.toggleRecording()
                                    }
                                }
                                // "Live", or how far behind the broadcast; a click goes back to it.
                                Text {
                                    objectName: "playerLiveBadge"
                                    anchors.right: parent.right
                                    text: barState.liveBadge !== "" ? barState.liveBadge
                                                                     : MyApp.text("live", "Live", MyApp.textRevision)
                                    font: Theme.bodyMedium
                                    color: barState.liveBadge !== "" ? "#FFB300" : Theme.text
                                    TapHandler {
                                        onTapped: barState.goLive()
                                    }
                                }
                            }
                        }
                    }

                    // Transport bar.
                    Item {
                        objectName: "playerTransportBar"
                        visible: !barState.live
                        anchors.fill: parent
                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 20
                            color: Qt.rgba(0x31 / 255, 0x0E / 255, 0x26 / 255, 0.65)
                            Column {
                                anchors.fill: parent
                                anchors.leftMargin: 80
                                anchors.rightMargin: 80
                                anchors.topMargin: 20
                                anchors.bottomMargin: 30
                                spacing: 10
                                Item {
                                    width: parent.width
                                    height: 50
                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 12
                                        ImageButton {
                                            objectName: "playerPrevious"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 40; fileName: "previous.png"
                                            onTapped: barState.onSkip(false)
                                        }
                                        ImageButton {
                                            objectName: "playerRewind"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 40; fileName: "rewind.png"
                                            onTapped: barState.seekPreview()
                                        }
                                        ImageButton {
                                            objectName: "playerPlayPause"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 50; fileName: barState.playIcon
                                            onTapped: barState.playOrPause()
                                        }
                                        ImageButton {
                                            objectName: "playerForward"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 40; fileName: "forward.png"
                                            onTapped: barState.seekForward()
                                        }
                                        ImageButton {
                                            objectName: "playerNext"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 40; fileName: "next.png"
                                            onTapped: barState.onSkip(true)
                                        }
                                    }
                                    Row {
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 12
                                        RecordButton {
                                            objectName: "playerRecord"
                                            anchors.verticalCenter: parent.verticalCenter
                                            visible: barState.canRecord
                                            size: 32
                                            recording: barState.recording
                                            onTapped: barState.toggleRecording()
                                        }
                                        ImageButton {
                                            objectName: "playerSubtitle"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 30; fileName: "subtitle.png"; dim: true
                                            onTapped: barState.setSubtitle()
                                        }
                                        ImageButton {
                                            objectName: "playerAudio"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 25; fileName: "audio.png"; dim: true
                                            onTapped: barState.setAutioTrack()
                                        }
                                        ImageButton {
                                            objectName: "playerFullScreen"
                                            anchors.verticalCenter: parent.verticalCenter
                                            size: 30; fileName: "resolution.png"; dim: true
                                            onTapped: barState.toggleFullScreen()
                                        }
                                        ImageButton {
                                            objectName: "playerSearch"
                                            anchors.verticalCenter: parent.verticalCenter
                                            visible: root.kind !== "program"
                                            size: 30; fileName: "list.png"; dim: true
                                            onTapped: barState.showSearch()
                                        }
                                    }
                                }
                                Item {
                                    width: parent.width
                                    height: titleText.implicitHeight
                                    Text {
                                        id: titleText
                                        objectName: "playerTitle"
                                        anchors.left: parent.left
                                        anchors.leftMargin: 15
                                        anchors.right: positionText.left
                                        anchors.rightMargin: 20
                                        text: barState.title
                                        textFormat: Text.PlainText
                                        font: Theme.withSize(Theme.bodyLarge, 18)
                                        color: Theme.text
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        id: positionText
                                        objectName: "playerPosition"
                                        anchors.right: parent.right
                                        anchors.rightMargin: 20
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: barState.positionText
                                        font: Theme.bodyMedium
                                        color: Theme.text
                                    }
                                }
                            }
                        }
                        PlayerSeekBar {
                            objectName: "playerSeekBar"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            y: 10
                            height: 20
                            theme: barState.theme
                            position: barState.seekPosition
                            length: barState.seekLength
                            seekable: barState.seekable
                            onSeekRequested: seconds => barState.seekTo(seconds)
                        }
                    }
                }
            }
        }
    }

    // The in-player search over black at 87 %.
    Component {
        id: searchDialogComponent
        Popup {
            id: dialog
            objectName: "playerSearchDialog"
            parent: Overlay.overlay
            modal: true
            dim: true
            focus: true
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            x: Math.round((parent.width - width) / 2)
            y: Math.round((parent.height - height) / 2)
            width: 800
            height: 600
            padding: 0
            background: Item {}
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.87) }
            contentItem: Loader {
                active: dialog.visible
                sourceComponent: PlayerSearchWidget {
                    kind: root.kind
                    onPicked: item => {
                        dialog.close()
                        barState.pick(item)
                    }
                }
            }
            onClosed: root.forceActiveFocus()
        }
    }
}
