pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The programme guide of one archived channel: its days on the left, the programmes of the
// selected day on the right; a programme with an archive plays in the channel player.
FocusScope {
    id: root
    objectName: "replyProgramScreen"
    focus: true
    // The channel, by id in the content state's channel list.
    property string channelId

    ReplyProgramScreenState {
        id: programState
        objectName: "replyProgramState"
        channelId: root.channelId
        onDayFocusRequested: index => dayFocus.request(index)
        onProgramFocusRequested: index => programFocus.request(index)
        onProgramsScrollToTop: programScroll.restart()
        onDaysScrollTo: index => {
            dayScroll.to = Math.min(index * 60, Math.max(0, dayList.contentHeight - dayList.height))
            dayScroll.restart()
        }
    }

    DelayedFocus {
        id: dayFocus
        scope: root
        itemAt: index => dayList.itemAtIndex(index)
    }
    DelayedFocus {
        id: programFocus
        scope: root
        itemAt: index => programList.itemAtIndex(index)
    }

    Keys.onPressed: event => {
        event.accepted = programState.keyPressed(event.key)
    }

    BackgroundWidget {
        anchors.fill: parent
        overlayColor: Theme.programShade

        Row {
            anchors.fill: parent

            // Days.
            Item {
                width: parent.width / 4
                height: parent.height
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Theme.frame
                }
                Row {
                    id: dayHeader
                    x: 20
                    height: 70
                    spacing: 12
                    BackBtn {
                        anchors.verticalCenter: parent.verticalCenter
                        onTapped: Shell.pop()
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: 26
                        color: Theme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: MyApp.text("replay", "Replay", MyApp.textRevision)
                        font: Theme.withSize(Theme.bodyLarge, 25)
                        color: Theme.text
                    }
                }
                ListView {
                    id: dayList
                    objectName: "replyDays"
                    anchors.top: dayHeader.bottom
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    clip: true
                    model: programState.days
                    delegate: CatchUpDayItem {
                        required property int index
                        required property string modelData
                        objectName: "replyDay" + index
                        width: dayList.width
                        weekday: programState.weekday(modelData)
                        monthDay: programState.monthAndDay(modelData)
                        selected: index === programState.selectedDay
                        onTapped: programState.selectDay(index)
                    }
                    NumberAnimation {
                        id: dayScroll
                        target: dayList
                        property: "contentY"
                        duration: 100
                    }
                }
            }

            // Programmes.
            Item {
                width: parent.width * 3 / 4
                height: parent.height
                Row {
                    id: channelHeader
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    height: 80
                    spacing: 12
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 60
                        height: 60
                        fillMode: Image.PreserveAspectFit
                        source: Posters.url(programState.channelIcon)
                        sourceSize: Qt.size(120, 120)
                        visible: status === Image.Ready
                    }
                    Text {
                        objectName: "replyChannelTitle"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: programState.channelTitle
                        font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 25), 600)
                        color: Theme.text
                    }
                }
                ListView {
                    id: programList
                    objectName: "replyPrograms"
                    anchors.top: channelHeader.bottom
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 10
                    clip: true
                    spacing: 4
                    model: programState.programs
                    delegate: FocusScope {
                        id: programCell
                        required property int index
                        required property string title
                        required property bool onAir
                        required property bool hasArchive
                        objectName: "replyProgram" + index
                        width: programList.width
                        height: programItem.height
                        CatchUpProgramItem {
                            id: programItem
                            width: parent.width
                            focus: true
                            time: programState.startTime(programCell.index)
                            title: programCell.title
                            badge: programCell.onAir ? "live" : (programCell.hasArchive ? "archive" : "")
                            onTapped: programState.clickProgram(programCell.index)
                        }
                    }
                    NumberAnimation {
                        id: programScroll
                        target: programList
                        property: "contentY"
                        to: 0
                        duration: 300
                    }
                }
            }
        }

        Rectangle {
            objectName: "replyProgramLoading"
            anchors.fill: parent
            visible: !programState.loaded
            color: Theme.dialogBarrier
            LoadingWidget { anchors.centerIn: parent }
        }
    }
}
