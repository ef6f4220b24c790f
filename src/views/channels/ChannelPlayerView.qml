pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The channel player as an element: live (kind "channel") or catch-up ("program"). Given an
// engine (`player`) it never releases it; without one it takes its own and releases it, and may
// then hand the view to a second engine that played the neighbour ahead (the current one is
// `playerState.player`). The live screen embeds it as its preview and its full window.
// Changing `channelId` (or calling rebuild()) derives the address again and reopens only when
// it differs from what plays.
FocusScope {
    id: root
    objectName: "channelPlayerView"
    property MpvPlayer player
    property string kind: "channel"
    property string channelId
    // The channel Next would play (after a Previous, Previous): played ahead unseen when the
    // account allows a second stream, so that the change is instant.
    property string neighbourId
    // Whether the owner answers retryRequested.
    property bool hasRetry: false
    property bool autoTick: true
    // Another screen is over this player: it waits paused and unwatched, and plays no
    // neighbour ahead.
    property bool covered: false
    readonly property alias playerState: channelState
    readonly property alias view: view

    signal backRequested()
    // Live next/previous channel (catch-up steps through the guide by itself).
    signal skipRequested(bool next)
    signal retryRequested()
    signal pickRequested(var item)

    function rebuild() { channelState.rebuild() }
    function resetCounters() { channelState.resetCounters() }

    ChannelPlayerState {
        id: channelState
        objectName: "channelPlayerState"
        player: root.player
        kind: root.kind
        channelId: root.channelId
        neighbourId: root.covered ? "" : root.neighbourId
    }

    PlayerView {
        id: view
        anchors.fill: parent
        focus: true
        player: channelState.player
        kind: channelState.kind
        item: channelState.item
        hasRetry: root.hasRetry
        autoTick: root.autoTick
        covered: root.covered
        subtitleSize: channelState.subtitleSize
        subtitleMarginX: 16
        subtitleMarginY: 24
        onBackRequested: root.backRequested()
        onSkipRequested: next => {
            if (channelState.catchUp)
                channelState.onProgramSkip(next)
            else
                root.skipRequested(next)
        }
        onRetryRequested: root.retryRequested()
        onPickRequested: item => root.pickRequested(item)
    }
}
