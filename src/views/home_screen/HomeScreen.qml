import QtQuick
import QevPlayer
import "../widgets"

// The main menu: five tiles, reload and settings, the clock and the account's expiry.
FocusScope {
    id: root
    objectName: "homeScreen"
    focus: true
    readonly property bool large: MyApp.isFullScreen(height)
    readonly property var buttons: [tile0, tile1, tile2, tile3, tile4, reloadBtn, settingsBtn]
    readonly property var screenTitles: ["Live TV", "Movies", "Replay", "Series", "Playlists", "", "Settings"]

    HomeScreenState {
        id: state
        objectName: "homeState"
        onFocusRequested: index => {
            focusTimer.target = index
            focusTimer.restart()
        }
        onOpenScreen: screen => Shell.push("qrc:/qt/qml/QevPlayer/app/PlaceholderScreen.qml",
                                           { title: root.screenTitles[screen] },
                                           () => state.screenClosed())
        onReloadRequested: root.reload()
        onExitDialogRequested: Shell.yesNoDialog(() => state.exitAnswered(true),
                                                 MyApp.text("exit_description", "Click Yes to exit the app. Click No to cancel.", MyApp.textRevision),
                                                 MyApp.text("exit", "Exit", MyApp.textRevision), 250, 600,
                                                 () => state.exitAnswered(false))
        onExitNow: Shell.exitApplication(0)
    }

    function reload() {
        MyApp.clearCatalogueCache()
        Shell.replaceWithSplash()
    }

    // The index of the button holding the keyboard focus, or -1.
    function keyboardFocusIndex() {
        for (let i = 0; i < buttons.length; ++i) {
            if (buttons[i].activeFocus)
                return i
        }
        return -1
    }

    Timer {
        id: focusTimer
        property int target: -1
        interval: Theme.focusDelay
        onTriggered: if (target >= 0) root.buttons[target].forceActiveFocus()
    }

    Keys.onPressed: event => {
        event.accepted = state.keyPressed(event.key, root.keyboardFocusIndex())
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
                    id: reloadBtn
                    objectName: "homeButton5"
                    fileName: "reload.png"
                    size: root.large ? 40 : 32
                    selected: state.focusedIndex === 5
                    onHoverEntered: state.hover(5)
                    onTapped: state.activate(5)
                }
                IconBtn1 {
                    id: settingsBtn
                    objectName: "homeButton6"
                    fileName: "settings.png"
                    size: root.large ? 40 : 32
                    selected: state.focusedIndex === 6
                    onHoverEntered: state.hover(6)
                    onTapped: state.activate(6)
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
                    anchors.right: parent.right
                    text: MyApp.text("current_expired", "Current Playlist Expiry Date:", MyApp.textRevision) + " "
                          + state.expiryDate(MyApp.accountExpiry)
                    font: Theme.bodyLarge
                    color: "white"
                }
            }

            Item {
                anchors.top: info.bottom
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                Row {
                    id: tiles
                    anchors.centerIn: parent
                    width: root.large ? 1100 : 900
                    height: root.large ? 450 : 350
                    readonly property real part: width / 13
                    HomeIconBtn {
                        id: tile0
                        objectName: "homeButton0"
                        kind: 0
                        large: root.large
                        width: tiles.part * 5
                        height: tiles.height
                        selected: state.focusedIndex === 0
                        onHoverEntered: state.hover(0)
                        onTapped: state.activate(0)
                    }
                    Column {
                        width: tiles.part * 4
                        height: tiles.height
                        HomeIconBtn {
                            id: tile1
                            objectName: "homeButton1"
                            kind: 1
                            large: root.large
                            width: parent.width
                            height: parent.height / 2
                            selected: state.focusedIndex === 1
                            onHoverEntered: state.hover(1)
                            onTapped: state.activate(1)
                        }
                        HomeIconBtn {
                            id: tile3
                            objectName: "homeButton3"
                            kind: 3
                            large: root.large
                            width: parent.width
                            height: parent.height / 2
                            selected: state.focusedIndex === 3
                            onHoverEntered: state.hover(3)
                            onTapped: state.activate(3)
                        }
                    }
                    Column {
                        width: tiles.part * 4
                        height: tiles.height
                        HomeIconBtn {
                            id: tile2
                            objectName: "homeButton2"
                            kind: 2
                            large: root.large
                            width: parent.width
                            height: parent.height / 2
                            selected: state.focusedIndex === 2
                            onHoverEntered: state.hover(2)
                            onTapped: state.activate(2)
                        }
                        HomeIconBtn {
                            id: tile4
                            objectName: "homeButton4"
                            kind: 4
                            large: root.large
                            width: parent.width
                            height: parent.height / 2
                            selected: state.focusedIndex === 4
                            onHoverEntered: state.hover(4)
                            onTapped: state.activate(4)
                        }
                    }
                }
            }
        }
    }
}
