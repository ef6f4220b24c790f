pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The main menu: five tiles, search, reload, settings and recordings, the clock and the
// account's expiry.
// "/" or Ctrl+F opens the search.
FocusScope {
    id: root
    objectName: "homeScreen"
    focus: true
    readonly property bool large: MyApp.isFullScreen(height)
    // Cells of the tiles by index, in parts of the block: [column, row, columns, rows]. The block
    // is 13 parts wide and two rows high: Live TV, then Movies above Series, then Replay above
    // Playlists.
    readonly property var tileCells: [[0, 0, 5, 2], [5, 0, 4, 1], [9, 0, 4, 1], [5, 1, 4, 1], [9, 1, 4, 1]]

    HomeScreenState {
        id: homeState
        objectName: "homeState"
        onFocusRequested: index => focusTimer.request(index)
        onExitDialogRequested: Shell.yesNoDialog(() => homeState.exitAnswered(true),
                                                 MyApp.text("exit_description", "Click Yes to exit the app. Click No to cancel.", MyApp.textRevision),
                                                 MyApp.text("exit", "Exit", MyApp.textRevision), 250, 600,
                                                 () => homeState.exitAnswered(false))
        onExitNow: Shell.exitApplication(0)
    }

    // The button of `index`: 0 to 4 the tiles, 5 reload, 6 settings, 7 recordings.
    function button(index) {
        if (index < tileRepeater.count)
            return tileRepeater.itemAt(index)
        const header = [reloadBtn, settingsBtn, recordingsBtn]
        return index >= 5 && index - 5 < header.length ? header[index - 5] : null
    }

    // The index of the button holding the keyboard focus, or -1.
    function keyboardFocusIndex() {
        for (let i = 0; i < 8; ++i) {
            const candidate = button(i)
            if (candidate && candidate.activeFocus)
                return i
        }
        return -1
    }

    DelayedFocus {
        id: focusTimer
        objectName: "homeFocusDelay"
        scope: root
        itemAt: index => root.button(index)
    }

    Keys.onPressed: event => {
        if (MyApp.opensSearch(event.key, event.modifiers)) {
            Shell.open(Shell.Search)
            event.accepted = true
            return
        }
        event.accepted = homeState.keyPressed(event.key, root.keyboardFocusIndex())
    }

    BackgroundWidget {
        anchors.fill: parent

        // Top bar: logo, reload, settings.
        Item {
            id: topBar
            width: parent.width
            height: 80
            Image {
                anchors.left: parent.left
                anchors.leftMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                height: 40
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/logo.png"
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                spacing: 30
                IconBtn1 {
                    objectName: "homeSearchButton"
                    fileName: "search.png"
                    size: root.large ? 40 : 32
                    selected: false
                    onTapped: Shell.open(Shell.Search)
                }
                IconBtn1 {
                    id: reloadBtn
                    objectName: "homeButton5"
                    fileName: "reload.png"
                    size: root.large ? 40 : 32
                    selected: homeState.focusedIndex === 5
                    onHoverEntered: homeState.hover(5)
                    onTapped: homeState.activate(5)
                }
                IconBtn1 {
                    id: settingsBtn
                    objectName: "homeButton6"
                    fileName: "settings.png"
                    size: root.large ? 40 : 32
                    selected: homeState.focusedIndex === 6
                    onHoverEntered: homeState.hover(6)
                    onTapped: homeState.activate(6)
                }
                IconBtn1 {
                    id: recordingsBtn
                    objectName: "homeButton7"
                    fileName: "record.png"
                    size: root.large ? 40 : 32
                    selected: homeState.focusedIndex === 7
                    onHoverEntered: homeState.hover(7)
                    onTapped: homeState.activate(7)
                }
            }
        }

        // The darkened panel with the clock, the expiry line and the tiles.
        Rectangle {
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            Column {
                id: info
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.top: parent.top
                anchors.topMargin: 14
                spacing: 4
                TimeCounter {
                    anchors.right: parent.right
                    showDate: true
                }
                Text {
                    objectName: "expiryLine"
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    text: MyApp.text("current_expired", "Current Playlist Expiry Date:", MyApp.textRevision) + " "
                          + homeState.expiryDate
                    font: Theme.bodyLarge
                    color: Theme.text
                }
            }

            Item {
                anchors.top: info.bottom
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                Item {
                    id: tiles
                    anchors.centerIn: parent
                    width: root.large ? 1100 : 900
                    height: root.large ? 450 : 350
                    readonly property real part: width / 13
                    readonly property real row: height / 2

                    Repeater {
                        id: tileRepeater
                        model: homeState.tileScreens
                        HomeIconBtn {
                            id: tile
                            required property int index
                            required property int modelData
                            readonly property var cell: root.tileCells[index]
                            objectName: "homeButton" + index
                            kind: index
                            large: root.large
                            x: cell[0] * tiles.part
                            y: cell[1] * tiles.row
                            width: cell[2] * tiles.part
                            height: cell[3] * tiles.row
                            selected: homeState.focusedIndex === index
                            onHoverEntered: homeState.hover(tile.index)
                            onTapped: homeState.activate(tile.index)
                        }
                    }
                }
            }
        }
    }
}
