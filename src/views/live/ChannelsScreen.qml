pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import QevPlayer

// Live TV: categories, the channels of the chosen one, the preview of the selected channel
// with its guide and favourite button; the preview opens the full-window player.
FocusScope {
    id: root
    objectName: "channelsScreen"
    focus: true

    ChannelsScreenState {
        id: live
        objectName: "channelsState"
        player: player.playerState.player
        onCloseRequested: Shell.pop()
        onGuideRequested: root.openGuide()
        onScrollChannels: (row, delayMs, durationMs) => channelScroll.start(channelList, row, delayMs, durationMs)
        onScrollCategories: (row, delayMs, durationMs) => categoryScroll.start(categoryList, row, delayMs, durationMs)
        onKeyboardChanged: {
            if (live.focusRegion === ChannelsScreenState.ChannelRegion)
                channelList.positionViewAtIndex(live.channelFocusRow, ListView.Contain)
            else if (live.focusRegion === ChannelsScreenState.CategoryRegion)
                categoryList.positionViewAtIndex(live.categoryFocusRow, ListView.Contain)
        }
    }

    // The TV guide grid over the shown channels, at the selected one.
    function openGuide() {
        if (live.loading || live.fullWindow)
            return
        guideGrid.state.open(live.channels, live.selectedChannelId)
        guideGrid.forceActiveFocus()
    }

    ListScroller { id: channelScroll }
    ListScroller { id: categoryScroll }

    Keys.onPressed: event => {
        // Typing goes to the search box while it has the keyboard.
        if (search.input.activeFocus && event.key !== Qt.Key_Escape && event.key !== Qt.Key_Down)
            return
        if (search.input.activeFocus && event.key === Qt.Key_Down)
            root.forceActiveFocus()
        if (!live.fullWindow && MyApp.opensSearch(event.key, event.modifiers)) {
            Shell.open(Shell.Search)
            event.accepted = true
            return
        }
        // The preview's own keys: pause, back to the broadcast, record (R on a programme line
        // schedules that programme instead).
        const onProgramme = live.focusRegion === ChannelsScreenState.ProgrammeRegion
        if (!live.fullWindow && live.hasChannel
                && (event.key === Qt.Key_Space || event.key === Qt.Key_End || (event.key === Qt.Key_R && !onProgramme))
                && player.view.controlBar.barState.handleKeyboard(event.key)) {
            event.accepted = true
            return
        }
        event.accepted = live.keyPressed(event.key, event.text)
    }

    AfterLayout {
        onFirstLayoutDone: live.afterFirstLayout()
    }

    BackgroundWidget {
        anchors.fill: parent
        visible: live.listsShown || !live.fullWindow

        Item {
            id: header
            width: parent.width
            height: 80
            HeaderView {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                onBack: live.goBack()
            }
            NormalBtn {
                objectName: "liveGuideButton"
                anchors.right: search.left
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 46
                color: Theme.accent
                textStyle: Theme.titleSmall
                title: MyApp.text("guide", "Guide", MyApp.textRevision)
                onTapped: root.openGuide()
            }
            SearchView {
                id: search
                objectName: "liveSearch"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 400
                onChanged: text => live.searchText = text
            }
        }

        Rectangle {
            id: body
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            LoadingWidget {
                anchors.centerIn: parent
                visible: live.loading
            }

            Row {
                anchors.fill: parent
                visible: !live.loading

                // Left: title, categories and channels.
                Column {
                    id: left
                    width: parent.width * 3 / 5
                    height: parent.height
                    Text {
                        textFormat: Text.PlainText
                        height: 40
                        leftPadding: 20
                        verticalAlignment: Text.AlignVCenter
                        text: MyApp.text("live_channels", "Live Channels", MyApp.textRevision)
                        font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 25), Theme.fontWeightBold)
                        color: Theme.text
                    }
                    Row {
                        width: parent.width
                        height: parent.height - 40
                        ListView {
                            id: categoryList
                            objectName: "liveCategoryList"
                            width: parent.width * 4 / 9
                            height: parent.height
                            clip: true
                            model: live.categories
                            reuseItems: true
                            delegate: Item {
                                id: categoryRow
                                required property int index
                                required property string title
                                required property int count
                                width: categoryList.width
                                height: 40
                                CategoryItem {
                                    objectName: "liveCategory" + categoryRow.index
                                    anchors.fill: parent
                                    title: categoryRow.title
                                    count: categoryRow.count
                                    selected: categoryRow.index === live.selectedCategoryIndex
                                    onTapped: live.selectCategory(categoryRow.index)
                                }
                                FocusMark {
                                    visible: live.focusRegion === ChannelsScreenState.CategoryRegion
                                             && live.categoryFocusRow === categoryRow.index
                                }
                            }
                        }
                        Rectangle {
                            width: 1.5
                            height: parent.height
                            color: Theme.accent
                        }
                        ListView {
                            id: channelList
                            objectName: "liveChannelList"
                            width: parent.width * 5 / 9 - 1.5
                            height: parent.height
                            clip: true
                            model: live.channels
                            reuseItems: true
                            onHeightChanged: live.pageRows = Math.max(1, Math.floor(height / 45))
                            delegate: Item {
                                id: channelRow
                                required property int index
                                required property string channelId
                                required property string title
                                required property string number
                                required property string icon
                                required property bool liked
                                width: channelList.width
                                height: 45
                                ChannelItem {
                                    objectName: "liveChannel" + channelRow.index
                                    anchors.fill: parent
                                    title: channelRow.title
                                    number: channelRow.number
                                    icon: channelRow.icon
                                    liked: channelRow.liked
                                    selected: channelRow.channelId === live.selectedChannelId
                                    keyboardFocused: live.focusRegion === ChannelsScreenState.ChannelRegion
                                                     && live.channelFocusRow === channelRow.index
                                    onTapped: live.selectChannel(channelRow.index)
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    width: 1.5
                    height: parent.height
                    color: Theme.accent
                }
                // Right: the preview and the information panel.
                Column {
                    width: parent.width * 2 / 5 - 1.5
                    height: parent.height
                    Item {
                        id: previewSlot
                        objectName: "livePreviewSlot"
                        width: parent.width
                        height: parent.height * 4 / 9
                    }
                    Item {
                        width: parent.width
                        height: parent.height * 5 / 9
                        visible: live.hasChannel
                        Column {
                            anchors.fill: parent
                            anchors.margins: 20
                            spacing: 20
                            Text {
                                objectName: "liveChannelName"
                                textFormat: Text.PlainText
                                width: parent.width
                                elide: Text.ElideRight
                                text: live.selectedChannelText
                                font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 17), Theme.fontWeightMedium)
                                color: Theme.text
                            }
                            Column {
                                width: parent.width
                                Repeater {
                                    model: live.programmeLines
                                    delegate: Item {
                                        id: programmeLine
                                        required property var modelData
                                        required property int index
                                        width: parent.width
                                        height: programmeItem.height
                                        ProgramItem {
                                            id: programmeItem
                                            objectName: "liveProgramme"
                                            x: 8
                                            width: parent.width - 36
                                            startTimestamp: programmeLine.modelData.startTimestamp
                                            stopTimestamp: programmeLine.modelData.stopTimestamp
                                            encodedTitle: programmeLine.modelData.title
                                            highlighted: programmeLine.modelData.highlighted
                                            onTapped: live.focusProgramme(programmeLine.index)
                                        }
                                        // Its recording is scheduled.
                                        Rectangle {
                                            objectName: "liveProgrammeRecordMark"
                                            visible: programmeLine.modelData.recorded === true
                                            anchors.right: parent.right
                                            anchors.rightMargin: 10
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 10
                                            height: 10
                                            radius: 5
                                            color: Theme.error
                                        }
                                        FocusMark {
                                            objectName: "liveProgrammeFocus"
                                            visible: live.focusRegion === ChannelsScreenState.ProgrammeRegion
                                                     && live.programmeFocusRow === programmeLine.index
                                        }
                                    }
                                }
                                Text {
                                    objectName: "liveProgrammeHint"
                                    visible: live.focusRegion === ChannelsScreenState.ProgrammeRegion
                                    textFormat: Text.PlainText
                                    text: "R: schedule or cancel the recording of this programme"
                                    font: Theme.bodySmall
                                    color: Theme.textDim
                                }
                            }
                            NormalBtn {
                                objectName: "liveFavoriteButton"
                                anchors.right: parent.right
                                width: 160
                                height: 50
                                radius: 5
                                color: Theme.accent
                                textStyle: Theme.titleSmall
                                title: live.selectedLiked
                                       ? MyApp.text("remove_favorites", "Remove Favorite", MyApp.textRevision)
                                       : MyApp.text("add_to_favorite", "Add to Favorite", MyApp.textRevision)
                                onTapped: live.toggleFavorite()
                            }
                        }
                    }
                }
            }
        }
    }

    // Another screen over this one (a catch-up programme from the guide, a reminder's channel,
    // the search) plays with its own engine: this one waits meanwhile, silent, unwatched and
    // without a neighbour played ahead, and plays on from the broadcast's edge when back if it
    // was playing. The guide grid over the lists covers the preview the same way.
    property bool covered: false
    Controls.StackView.onDeactivating: root.covered = true
    Controls.StackView.onActivated: root.covered = false

    // The one channel player: in the preview slot under the lists, or over the whole screen.
    ChannelPlayerView {
        id: player
        objectName: "livePlayer"
        parent: live.fullWindow ? root : previewSlot
        anchors.fill: parent
        visible: live.hasChannel
        focus: live.fullWindow
        kind: "channel"
        channelId: live.selectedChannelId
        neighbourId: live.neighbourChannelId
        covered: root.covered || (guideGrid.state.isOpen && !live.fullWindow)
        hasRetry: true
        onBackRequested: live.showLists(true)
        onSkipRequested: next => live.onSkip(next)
        onRetryRequested: {
            if (live.fullWindow)
                live.showLists(false)
            else
                player.rebuild()
        }
        onPickRequested: item => live.pickChannel(item.id)
        property string lastChannelId
        // A click on the preview opens the full window.
        MouseArea {
            anchors.fill: parent
            enabled: !live.fullWindow
            onClicked: live.showFullWindow()
        }
    }
    Connections {
        target: live
        // Another channel chosen by the user: the watchdog starts counting again.
        function onSelectionChanged() {
            if (live.selectedChannelId !== player.lastChannelId) {
                player.lastChannelId = live.selectedChannelId
                player.resetCounters()
            }
        }
        function onFullWindowChanged() {
            if (live.fullWindow)
                player.forceActiveFocus()
            else if (guideGrid.state.isOpen)
                guideGrid.forceActiveFocus()
            else
                root.forceActiveFocus()
        }
    }

    // The guide grid covers the lists; the full-window player covers the grid, and Escape there
    // comes back to it.
    GuideGrid {
        id: guideGrid
        anchors.fill: parent
        z: 5
        visible: guideGrid.state.isOpen && !live.fullWindow
        onPlayRequested: channelId => {
            live.pickChannel(channelId)
            live.showFullWindow()
        }
        Connections {
            target: guideGrid.state
            function onOpenChanged() {
                if (!guideGrid.state.isOpen)
                    root.forceActiveFocus()
            }
        }
    }

    // The channel number being typed.
    Rectangle {
        objectName: "liveTypedNumber"
        visible: live.typedNumber.length > 0
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 30
        width: typed.implicitWidth + 40
        height: 70
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.7)
        z: 10
        Text {
            id: typed
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: live.typedNumber
            font: Theme.withSize(Theme.headlineLarge, 40)
            color: Theme.text
        }
    }
}
