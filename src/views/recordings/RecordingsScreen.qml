pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import QevPlayer

// Route Recordings: the finished recordings, newest first, with their date, length and size.
// Up and Down (and the page keys) move the focused row, Enter or a click plays it, Delete or the
// row's button asks before deleting it, Escape goes back.
FocusScope {
    id: root
    objectName: "recordingsScreen"
    focus: true

    RecordingsScreenState {
        id: recordings
        objectName: "recordingsState"
        pageRows: Math.max(1, Math.floor(list.height / root.rowHeight))
        onCurrentRowChanged: {
            if (recordings.currentRow >= 0)
                list.positionViewAtIndex(recordings.currentRow, ListView.Contain)
        }
    }

    readonly property int rowHeight: 64

    // Back from the player: a length learnt while playing, or files changed meanwhile.
    Controls.StackView.onActivated: recordings.refresh()

    Keys.onPressed: event => { event.accepted = recordings.keyPressed(event.key) }

    BackgroundWidget {
        anchors.fill: parent

        Item {
            id: header
            width: parent.width
            height: 80
            HeaderView {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                onBack: recordings.goBack()
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: MyApp.text("recordings", "Recordings", MyApp.textRevision)
                font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 25), Theme.fontWeightBold)
                color: Theme.text
            }
        }

        Rectangle {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            // Column titles, over the same columns as the rows.
            Item {
                id: columns
                x: 20
                width: parent.width - 40
                height: 40
                visible: list.count > 0
                readonly property real dateX: width * 0.52
                readonly property real lengthX: width * 0.70
                readonly property real sizeX: width * 0.79
                Repeater {
                    model: [
                        { x: 16, text: MyApp.text("title", "Title", MyApp.textRevision) },
                        { x: columns.dateX, text: MyApp.text("date", "Date", MyApp.textRevision) },
                        { x: columns.lengthX, text: MyApp.text("length", "Length", MyApp.textRevision) },
                        { x: columns.sizeX, text: MyApp.text("size", "Size", MyApp.textRevision) }
                    ]
                    delegate: Text {
                        required property var modelData
                        textFormat: Text.PlainText
                        x: modelData.x
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.text
                        font: Theme.withWeight(Theme.bodyMedium, Theme.fontWeightBold)
                        color: Theme.textDim
                    }
                }
            }

            ListView {
                id: list
                objectName: "recordingList"
                anchors.top: columns.bottom
                anchors.bottom: footer.top
                x: 20
                width: parent.width - 40
                clip: true
                reuseItems: true
                model: recordings.recordings
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.vertical: Controls.ScrollBar {}

                delegate: Item {
                    id: row
                    required property int index
                    required property string fileName
                    required property string title
                    required property string channelName
                    required property string dateText
                    required property string lengthText
                    required property string sizeText
                    readonly property bool current: row.index === recordings.currentRow
                    width: list.width
                    height: root.rowHeight

                    Rectangle {
                        objectName: "recordingRow" + row.index
                        anchors.fill: parent
                        anchors.bottomMargin: 6
                        radius: 8
                        color: row.current ? Theme.wine : (rowMouse.containsMouse ? Theme.rowFillHovered : Theme.rowFill)

                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: recordings.play(row.index)
                        }
                        Column {
                            x: 16
                            width: columns.dateX - 32
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "recordingTitle" + row.index
                                textFormat: Text.PlainText
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.title
                                font: Theme.bodyLarge
                                color: Theme.text
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                visible: row.channelName.length > 0
                                elide: Text.ElideRight
                                text: row.channelName
                                font: Theme.bodySmall
                                color: Theme.textDim
                            }
                        }
                        Text {
                            objectName: "recordingDate" + row.index
                            textFormat: Text.PlainText
                            x: columns.dateX
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.dateText
                            font: Theme.bodyMedium
                            color: Theme.text
                        }
                        Text {
                            objectName: "recordingLength" + row.index
                            textFormat: Text.PlainText
                            x: columns.lengthX
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.lengthText
                            font: Theme.bodyMedium
                            color: Theme.text
                        }
                        Text {
                            objectName: "recordingSize" + row.index
                            textFormat: Text.PlainText
                            x: columns.sizeX
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.sizeText
                            font: Theme.bodyMedium
                            color: Theme.text
                        }
                        NormalBtn {
                            objectName: "recordingDelete" + row.index
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 96
                            height: 34
                            radius: 17
                            color: Theme.cancelButton
                            textStyle: Theme.bodyMedium
                            title: MyApp.text("delete", "Delete", MyApp.textRevision)
                            onTapped: recordings.askDelete(row.index)
                        }
                        FocusMark {
                            visible: row.current && root.activeFocus
                        }
                    }
                }
            }

            // No recordings yet: how to make one.
            Text {
                objectName: "recordingsEmpty"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: Math.min(760, parent.width - 80)
                visible: list.count === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: MyApp.text("no_recordings",
                                 "No recordings yet. While a channel plays, press R or the record button to record it. "
                                 + "Recordings are made only while the app runs.", MyApp.textRevision)
                font: Theme.bodyLarge
                color: Theme.text
            }

            Item {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width
                height: 44
                Text {
                    objectName: "recordingsFolder"
                    textFormat: Text.PlainText
                    x: 20
                    width: parent.width * 0.6
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideMiddle
                    text: MyApp.text("recordings_folder", "Folder:", MyApp.textRevision) + " " + recordings.folder
                    font: Theme.bodySmall
                    color: Theme.textDim
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    visible: list.count > 0
                    text: "Enter: play    Delete: delete    Esc: back"
                    font: Theme.bodySmall
                    color: Theme.textDim
                }
            }
        }
    }
}
