pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The TV guide grid over the live screen: the shown channels down, time across, a line at the
// present. The state reads the programmes of the rows drawn; this draws them and forwards keys,
// clicks and the wheel (Shift with the wheel moves through time).
FocusScope {
    id: root
    objectName: "guideGrid"
    readonly property alias state: guide
    // Pixels per second: five per minute.
    readonly property real pxPerSecond: 300 / 3600
    readonly property int channelColumn: 280
    readonly property int rowHeight: 64
    signal playRequested(string channelId)

    GuideGridState {
        id: guide
        objectName: "guideState"
        viewSpan: Math.max(1800, Math.floor(spanGauge.width / root.pxPerSecond))
        pageRows: Math.max(1, Math.floor(list.height / root.rowHeight))
        onPlayRequested: channelId => root.playRequested(channelId)
        onFocusChanged: {
            if (guide.focusRow >= 0)
                list.positionViewAtIndex(guide.focusRow, ListView.Contain)
        }
    }

    function timeText(seconds) {
        return Qt.formatTime(new Date(seconds * 1000), "hh:mm")
    }

    // Every key is the grid's while it is open: none reaches the screen under it (a typed number
    // would change the channel there, Space pause its unseen preview).
    Keys.onPressed: event => {
        const open = guide.isOpen
        event.accepted = guide.keyPressed(event.key, event.modifiers) || open
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.window
    }

    // Title, the day shown and the keys.
    Item {
        id: header
        width: parent.width
        height: 64
        Text {
            objectName: "guideDay"
            textFormat: Text.PlainText
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: MyApp.text("tv_guide", "TV Guide", MyApp.textRevision) + "   "
                  + guide.dayText
            font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 24), Theme.fontWeightBold)
            color: Theme.text
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Enter: watch / catch-up / reminder    R: record    Ctrl+\u2190\u2192: day    Home: now    Esc: close"
            font: Theme.bodySmall
            color: Theme.textDim
        }
    }

    // Half-hour marks.
    Item {
        id: axis
        anchors.top: header.bottom
        x: root.channelColumn
        width: parent.width - root.channelColumn
        height: 36
        clip: true
        Repeater {
            model: Math.ceil(guide.viewSpan / 1800) + 1
            delegate: Text {
                required property int index
                textFormat: Text.PlainText
                x: index * 1800 * root.pxPerSecond + 6
                anchors.verticalCenter: parent.verticalCenter
                text: root.timeText(guide.viewStart + index * 1800)
                font: Theme.bodyMedium
                color: Theme.textDim
            }
        }
    }

    ListView {
        id: list
        objectName: "guideRows"
        anchors.top: axis.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        reuseItems: true
        model: guide.rows
        boundsBehavior: Flickable.StopAtBounds
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string number
            required property string icon
            required property var programmes
            readonly property bool focusedRow: row.index === guide.focusRow
            width: list.width
            height: root.rowHeight

            // The channel: number, logo and name.
            Rectangle {
                width: root.channelColumn - 4
                height: parent.height - 4
                color: row.focusedRow ? Theme.wineSelected : Theme.rowFill
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: 56
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideLeft
                        text: row.number
                        font: Theme.bodyMedium
                        color: Theme.text
                    }
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 30
                        source: Posters.url(row.icon)
                        sourceSize: Qt.size(80, 60)
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: root.channelColumn - 140
                        elide: Text.ElideRight
                        text: row.title
                        font: Theme.bodyMedium
                        color: Theme.text
                    }
                }
            }

            // The programmes across time.
            Item {
                id: timeline
                x: root.channelColumn
                width: parent.width - root.channelColumn
                height: parent.height - 4
                clip: true

                // Few items per programme: rows are made and reused as they scroll.
                Repeater {
                    model: row.programmes
                    delegate: Rectangle {
                        id: block
                        required property var modelData
                        readonly property bool focused: row.focusedRow && modelData.start === guide.focusStart
                        objectName: "guideBlock"
                        x: Math.max(0, (modelData.start - guide.viewStart) * root.pxPerSecond)
                        width: Math.max(2, (modelData.stop - guide.viewStart) * root.pxPerSecond - x - 3)
                        height: timeline.height
                        radius: 4
                        color: modelData.kind === GuideGridState.OnAir ? Theme.wine
                             : modelData.kind === GuideGridState.Coming ? Theme.rowFill
                             : Theme.programShade
                        border.width: block.focused ? 3 : 0
                        border.color: Theme.frame
                        // A catch-up programme: a bar along the top; a reminder: a dot at the right.
                        Rectangle {
                            readonly property bool reminded: block.modelData.reminded
                            visible: reminded || block.modelData.kind === GuideGridState.Archived
                            x: reminded ? parent.width - 18 : 0
                            y: reminded ? (parent.height - 10) / 2 : 0
                            width: reminded ? 10 : parent.width
                            height: reminded ? 10 : 3
                            radius: reminded ? 5 : 0
                            color: reminded ? Theme.amber : Theme.selectedMark
                        }
                        // A scheduled recording: a red dot, left of a reminder's.
                        Rectangle {
                            objectName: "guideRecordMark"
                            visible: block.modelData.recorded === true
                            x: parent.width - (block.modelData.reminded ? 34 : 18)
                            y: (parent.height - 10) / 2
                            width: 10
                            height: 10
                            radius: 5
                            color: Theme.error
                        }
                        Text {
                            id: blockTitle
                            textFormat: Text.PlainText
                            x: 8
                            y: parent.height / 2 - height
                            width: parent.width - 24
                            elide: Text.ElideRight
                            text: block.modelData.title
                            font: Theme.bodyMedium
                            color: block.modelData.kind === GuideGridState.Past ? Theme.textDim : Theme.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: 8
                            y: parent.height / 2
                            width: parent.width - 24
                            elide: Text.ElideRight
                            text: root.timeText(block.modelData.start) + " \u2013 " + root.timeText(block.modelData.stop)
                            font: Theme.bodySmall
                            color: Theme.textDim
                        }
                    }
                }
                // No programme in view (or none at all).
                Rectangle {
                    objectName: "guideNoInformation"
                    visible: row.programmes.length === 0
                    anchors.fill: parent
                    radius: 4
                    color: Theme.programShade
                    border.width: row.focusedRow && guide.focusStart === 0 ? 3 : 0
                    border.color: Theme.frame
                    Text {
                        textFormat: Text.PlainText
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: MyApp.text("no_information", "No information", MyApp.textRevision)
                        font: Theme.bodyMedium
                        color: Theme.textDim
                    }
                }
                // A click on a programme (or on the row where there is none) does what Enter does.
                MouseArea {
                    objectName: "guideRowMouse"
                    anchors.fill: parent
                    onClicked: mouse => guide.clickAt(row.index, guide.viewStart + mouse.x / root.pxPerSecond)
                }
            }
        }

        // Shift with the wheel moves through time; the wheel alone scrolls the channels.
        WheelHandler {
            acceptedModifiers: Qt.ShiftModifier
            onWheel: event => {
                const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
                guide.scrollTime(delta < 0 ? 1 : -1)
            }
        }
    }

    // The present.
    Rectangle {
        objectName: "guideNowLine"
        readonly property real offset: (guide.now - guide.viewStart) * root.pxPerSecond
        visible: offset >= 0 && offset <= axis.width
        x: root.channelColumn + offset
        anchors.top: axis.top
        anchors.bottom: parent.bottom
        width: 2
        color: Theme.error
    }

    // Used for the span: the width the programmes have.
    Item {
        id: spanGauge
        x: root.channelColumn
        width: root.width - root.channelColumn
    }
}
