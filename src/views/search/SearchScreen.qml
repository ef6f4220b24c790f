pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as Controls
import QevPlayer

// Route Search: one field over channels, movies, series and the guide's programmes; the
// results in groups with their counts. The field has the keyboard when the screen opens; Down or
// Tab goes to the results, Tab back; typing anywhere goes back to the field. Escape leaves.
FocusScope {
    id: root
    objectName: "searchScreen"
    focus: true

    SearchScreenState {
        id: search
        objectName: "searchState"
        onCurrentRowChanged: {
            if (search.currentRow >= 0)
                results.positionViewAtIndex(search.currentRow, ListView.Contain)
        }
    }

    // The field has the keyboard once the screen is in front, and again when a result's page or
    // player closes, unless the results had it.
    Controls.StackView.onActivated: {
        if (!results.activeFocus)
            field.takeFocus()
    }
    Component.onCompleted: field.takeFocus()

    function toResults() {
        if (results.count > 0)
            results.forceActiveFocus()
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            Shell.pop()
            event.accepted = true
        }
    }

    BackgroundWidget {
        anchors.fill: parent

        Item {
            id: header
            width: parent.width
            height: 80
            HeaderView {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                onBack: Shell.pop()
            }
            SearchView {
                id: field
                objectName: "searchBox"
                anchors.centerIn: parent
                width: Math.min(640, parent.width - 420)
                height: 44
                onChanged: text => search.text = text
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Down || event.key === Qt.Key_Tab) {
                        root.toResults()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        search.activate(search.currentRow)
                        event.accepted = true
                    }
                }
            }
            Text {
                objectName: "searchCounts"
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                visible: search.text.length > 0 && !search.searching
                text: results.count === 0 ? MyApp.text("no_results", "Nothing found", MyApp.textRevision) : ""
                font: Theme.bodyMedium
                color: Theme.textDim
            }
        }

        Rectangle {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            ListView {
                id: results
                objectName: "searchResults"
                anchors.fill: parent
                anchors.margins: 20
                clip: true
                reuseItems: true
                model: search.results
                boundsBehavior: Flickable.StopAtBounds

                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                        field.takeFocus()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Up && search.currentRow <= 1) {
                        field.takeFocus()
                        event.accepted = true
                    } else if (search.keyPressed(event.key)) {
                        event.accepted = true
                    } else if (event.text.length > 0 && event.text.charCodeAt(0) >= 32 && event.key !== Qt.Key_Escape) {
                        // Typing goes back to the field.
                        field.takeFocus()
                        field.text = field.text + event.text
                        search.text = field.text
                        event.accepted = true
                    }
                }

                delegate: Item {
                    id: resultRow
                    required property int index
                    required property int kind
                    required property int group
                    required property string title
                    required property string detail
                    required property string icon
                    required property int count
                    readonly property bool current: resultRow.index === search.currentRow
                    width: results.width
                    height: kind === SearchScreenState.HeaderRow ? 48 : 56

                    // A group's header: its name and count.
                    Text {
                        visible: resultRow.kind === SearchScreenState.HeaderRow
                        textFormat: Text.PlainText
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        text: resultRow.title + "  (" + resultRow.count + ")"
                        font: Theme.withWeight(Theme.titleMedium, Theme.fontWeightBold)
                        color: Theme.text
                    }
                    Rectangle {
                        objectName: "searchRow"
                        visible: resultRow.kind !== SearchScreenState.HeaderRow
                        anchors.fill: parent
                        anchors.bottomMargin: 4
                        radius: 8
                        color: resultRow.current ? Theme.accent : (rowMouse.containsMouse ? Theme.rowFillHovered : Theme.rowFill)
                        border.width: resultRow.current && results.activeFocus ? 2 : 0
                        border.color: Theme.frame
                        Image {
                            id: rowIcon
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 56
                            height: 40
                            visible: resultRow.kind === SearchScreenState.ItemRow && resultRow.icon.length > 0
                            source: visible ? Posters.url(resultRow.icon) : ""
                            sourceSize: Qt.size(112, 80)
                            asynchronous: true
                            fillMode: Image.PreserveAspectFit
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: 80
                            width: parent.width * 0.45
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideRight
                            text: resultRow.title
                            font: resultRow.kind === SearchScreenState.MoreRow ? Theme.bodyMedium : Theme.bodyLarge
                            color: Theme.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: parent.width * 0.45 + 100
                            width: parent.width - x - 16
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideRight
                            text: resultRow.detail
                            font: Theme.bodyMedium
                            color: Theme.textDim
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: search.activate(resultRow.index)
                        }
                    }
                }
            }

            LoadingWidget {
                anchors.centerIn: parent
                visible: search.searching && results.count === 0
            }
        }
    }
}
