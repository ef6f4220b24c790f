import QtQuick
import QtQuick.Controls
import QevPlayer

// A player's picture with its control bar, and the full-screen page: the same engine on a page
// over the whole window with a second control bar, the window in the desktop's full screen.
// Leaving full screen closes the page.
FocusScope {
    id: root
    objectName: "playerView"
    property MpvPlayer player
    property string kind: "movie"
    property var item
    property bool hasRetry: false
    // Whether the items shown are marked as recently watched (a recording is in no history).
    property bool marksWatched: true
    property double subtitleSize: 40
    property int subtitleMarginX: 20
    property int subtitleMarginY: 20
    property bool autoTick: true
    // Another screen is over this player: it waits paused and unwatched.
    property bool covered: false
    readonly property alias controlBar: bar
    readonly property bool fullScreen: fullPage !== null && fullPage.opened
    // The normal view's picture (named apart from the bar's own `video` property).
    readonly property Item normalVideo: video

    signal backRequested()
    signal skipRequested(bool next)
    signal retryRequested()
    signal pickRequested(var item)

    focus: true

    // The full-screen page, made the first time it opens: a player opens without it.
    property Popup fullPage: null

    function enterFullScreen() {
        video.enterFullScreen()
        if (!fullPage)
            fullPage = fullPageComponent.createObject(root)
        fullPage.open()
    }
    function leaveFullScreen() {
        if (fullPage)
            fullPage.close()
        video.exitFullScreen()
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    MpvVideoItem {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: root.player
        subtitleSize: root.subtitleSize
        subtitleMarginX: root.subtitleMarginX
        subtitleMarginY: root.subtitleMarginY
        // Full screen left by the desktop closes the page too.
        onFullScreenChanged: if (!fullScreen && root.fullScreen) root.fullPage.close()
    }
    PlayerControlBar {
        id: bar
        anchors.fill: parent
        focus: true
        player: root.player
        video: root.normalVideo
        marksWatched: root.marksWatched
        kind: root.kind
        item: root.item
        hasRetry: root.hasRetry
        autoTick: root.autoTick
        covered: root.covered
        onBackRequested: root.backRequested()
        onSkipRequested: next => root.skipRequested(next)
        onRetryRequested: root.retryRequested()
        onPickRequested: item => root.pickRequested(item)
        onFullScreenToggleRequested: root.enterFullScreen()
        // While the full-screen page is open the keyboard is the page's: focus handed back to
        // the screen (a dialog or the resume prompt closing) goes on to the page.
        onActiveFocusChanged: if (activeFocus && root.fullScreen) root.fullPage.forceActiveFocus()
    }

    Component {
        id: fullPageComponent
        Popup {
            id: page
            objectName: "playerFullScreenPage"
            parent: Overlay.overlay
            x: 0
            y: 0
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            modal: true
            dim: false
            focus: true
            closePolicy: Popup.NoAutoClose
            padding: 0
            background: Rectangle { color: "black" }
            contentItem: Loader {
                active: page.visible
                focus: true
                sourceComponent: FocusScope {
                    focus: true
                    MpvVideoItem {
                        id: fullVideo
                        objectName: "playerFullScreenVideo"
                        anchors.fill: parent
                        player: root.player
                        subtitleSize: root.subtitleSize
                        subtitleMarginX: root.subtitleMarginX
                        subtitleMarginY: root.subtitleMarginY
                    }
                    PlayerControlBar {
                        objectName: "playerFullScreenBar"
                        anchors.fill: parent
                        focus: true
                        fullScreen: true
                        marksWatched: false
                        player: root.player
                        video: fullVideo
                        kind: root.kind
                        item: root.item
                        hasRetry: root.hasRetry
                        autoTick: root.autoTick
                        covered: root.covered
                        onBackRequested: root.backRequested()
                        onSkipRequested: next => root.skipRequested(next)
                        onRetryRequested: root.retryRequested()
                        onPickRequested: item => {
                            root.leaveFullScreen()
                            root.pickRequested(item)
                        }
                        onLeaveFullScreenRequested: root.leaveFullScreen()
                    }
                }
            }
            onClosed: bar.forceActiveFocus()
        }
    }
}
