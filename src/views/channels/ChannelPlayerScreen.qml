pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// Route ChannelPlayer: the channel player full-window. Properties: kind ("channel" or
// "program"), channelId, and optionally player (an engine the opener keeps and releases) and
// the opener's actions skipAction(next), retryAction(), pickAction(item) (JavaScript functions).
// In catch-up the programme is the content state's selected one; programIndex is the row the
// opener chose it from, kept for reference. Back closes the screen.
FocusScope {
    id: root
    objectName: "channelPlayerScreen"
    property MpvPlayer player
    property string kind: "channel"
    property string channelId
    property int programIndex: -1
    property var skipAction
    property var retryAction
    property var pickAction
    readonly property alias channelView: channelView

    focus: true

    ChannelPlayerView {
        id: channelView
        anchors.fill: parent
        focus: true
        player: root.player
        kind: root.kind
        channelId: root.channelId
        hasRetry: typeof root.retryAction === "function"
        onBackRequested: Shell.pop()
        onSkipRequested: next => { if (typeof root.skipAction === "function") root.skipAction(next) }
        onRetryRequested: { if (typeof root.retryAction === "function") root.retryAction() }
        onPickRequested: item => { if (typeof root.pickAction === "function") root.pickAction(item) }
    }
}
