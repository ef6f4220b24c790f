pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The device's playlists in a grid with the selected one marked; switching, adding, deleting
// and reloading; beside it where to manage playlists on the web and the device credentials.
FocusScope {
    id: root
    objectName: "playlistScreen"
    focus: true

    PlaylistScreenState {
        id: playlistState
        objectName: "playlistState"
        onFocusRequested: index => focusTimer.request(index)
    }

    function openAdd(m3u) {
        Shell.alertDialog(Qt.resolvedUrl("AddPlaylistWidget.qml"),
                          { m3u: m3u, screenState: playlistState },
                          m3u ? MyApp.text("add_m3u", "Add m3u", MyApp.textRevision)
                              : MyApp.text("add_xtream", "Add xtream codes", MyApp.textRevision),
                          m3u ? 400 : 500, 450,
                          { onResult: () => root.refocus(), onDismissed: () => root.refocus() })
    }

    // After a dialog: the keyboard goes back to the highlighted playlist, or to the screen.
    function refocus() {
        const item = grid.itemAtIndex(playlistState.selectedIndex)
        if (item)
            item.forceActiveFocus()
        else
            root.forceActiveFocus()
    }

    DelayedFocus {
        id: focusTimer
        scope: root
        itemAt: index => grid.itemAtIndex(index)
    }

    Keys.onPressed: event => {
        event.accepted = playlistState.keyPressed(event.key)
    }

    BackgroundWidget {
        anchors.fill: parent
        overlayColor: Theme.panelShade

        Row {
            anchors.fill: parent

            // The playlist area.
            Item {
                width: parent.width * 5 / 7
                height: parent.height

                Item {
                    id: header
                    width: parent.width
                    height: 70
                    BackBtn {
                        anchors.left: parent.left
                        anchors.leftMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        onTapped: Shell.pop()
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: MyApp.text("playlists", "Playlists", MyApp.textRevision)
                        font: Theme.withWeight(Theme.titleLarge, Theme.fontWeightBold)
                        color: Theme.text
                    }
                }

                GridView {
                    id: grid
                    objectName: "playlistGrid"
                    anchors.top: header.bottom
                    anchors.bottom: notes.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 20
                    clip: true
                    interactive: false
                    keyNavigationEnabled: false
                    cellWidth: width / playlistState.columns
                    cellHeight: 65 + 15
                    currentIndex: playlistState.selectedIndex
                    model: playlistState.playlists
                    delegate: Item {
                        id: cell
                        required property int index
                        required property var modelData
                        objectName: "playlistItem" + index
                        width: grid.cellWidth
                        height: grid.cellHeight
                        PlaylistItem {
                            anchors.fill: parent
                            anchors.rightMargin: 15
                            anchors.bottomMargin: 15
                            name: cell.modelData.name
                            selectedPlaylist: cell.modelData.selected
                            highlighted: playlistState.selectedIndex === cell.index || cell.activeFocus
                            onTapped: playlistState.activate(cell.index)
                        }
                    }
                }

                Column {
                    id: notes
                    anchors.bottom: bottomBar.top
                    anchors.bottomMargin: 10
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: MyApp.text("playlsit_title", "Disclaimer: QEV Player is a media player and does not provide any content", MyApp.textRevision)
                        font: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
                        color: Theme.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        text: MyApp.text("playlsit_description", "You need to supply your own content to use the app. QEV Player is not liable for any issues arising from the content you choose to play", MyApp.textRevision)
                        font: Theme.bodyMedium
                        color: Theme.textDim
                    }
                }

                Item {
                    id: bottomBar
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 20
                    height: 50
                    Row {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 20
                        BarButton {
                            objectName: "addXtreamButton"
                            label: MyApp.text("add_playlist", "Add xtream codes", MyApp.textRevision)
                            icon: "add_playlist.png"
                            onTapped: root.openAdd(false)
                        }
                        BarButton {
                            objectName: "addM3uButton"
                            label: MyApp.text("add_m3u", "Add m3u", MyApp.textRevision)
                            icon: "m3u.png"
                            onTapped: root.openAdd(true)
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 20
                        BarButton {
                            objectName: "deleteButton"
                            label: MyApp.text("delete", "Delete", MyApp.textRevision)
                            icon: "remove_playlist.png"
                            onTapped: playlistState.askDelete()
                        }
                        BarButton {
                            objectName: "reloadButton"
                            label: MyApp.text("reload", "Reload", MyApp.textRevision)
                            icon: "reload.png"
                            onTapped: playlistState.reload()
                        }
                    }
                }
            }

            // The information panel.
            Rectangle {
                objectName: "playlistInfoPanel"
                width: parent.width * 2 / 7
                height: parent.height
                color: Theme.panelShade
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "Please follow"
                        font: Theme.bodyLarge
                        color: Theme.text
                    }
                    Text {
                        objectName: "playlistPageLink"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WrapAnywhere
                        text: "<a href=\"" + MyApp.escaped(playlistState.pageUrl) + "\">" + MyApp.escaped(playlistState.pageUrl) + "</a>"
                        textFormat: Text.StyledText
                        linkColor: Theme.accent
                        font: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
                        color: Theme.accent
                        onLinkActivated: link => Qt.openUrlExternally(link)
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "to add/manage playlists"
                        font: Theme.bodyLarge
                        color: Theme.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: "Use the following values for your device credentials"
                        font: Theme.bodyLarge
                        color: Theme.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: MyApp.text("mac_address", "Mac Address", MyApp.textRevision).replace(/:/g, "")
                        font: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
                        color: Theme.text
                    }
                    TextEdit {
                        objectName: "playlistDeviceAddress"
                        textFormat: TextEdit.PlainText
                        width: parent.width
                        horizontalAlignment: TextEdit.AlignHCenter
                        readOnly: true
                        selectByMouse: true
                        text: playlistState.deviceAddress
                        font: Theme.bodyLarge
                        color: Theme.text
                        selectionColor: Theme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: MyApp.text("device_key", "Device Key", MyApp.textRevision).replace(/:/g, "")
                        font: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
                        color: Theme.text
                    }
                    TextEdit {
                        objectName: "playlistDeviceKey"
                        textFormat: TextEdit.PlainText
                        width: parent.width
                        horizontalAlignment: TextEdit.AlignHCenter
                        readOnly: true
                        selectByMouse: true
                        text: playlistState.deviceKey
                        font: Theme.bodyLarge
                        color: Theme.text
                        selectionColor: Theme.accent
                    }
                }
            }
        }

        // The switch in progress.
        Rectangle {
            objectName: "playlistLoading"
            anchors.fill: parent
            visible: playlistState.loading
            color: Theme.dialogBarrier
            MouseArea { anchors.fill: parent }
            LoadingWidget { anchors.centerIn: parent }
        }
    }
}
