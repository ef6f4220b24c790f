import QtQuick
import QevPlayer

// The first screen: logo and loader while the playlist repository loads; the device identity
// appears at the bottom once both values are known. A load that ends without any playlist
// leaves a message below it, with Retry and Add playlist.
FocusScope {
    id: root
    objectName: "splashScreen"
    focus: true

    SplashScreenState {
        id: splashState
        objectName: "splashState"
    }

    Keys.onPressed: event => {
        event.accepted = splashState.keyPressed(event.key)
    }

    // The add form of the playlist screen, with the kind to choose first.
    function openAdd() {
        Shell.alertDialog(Qt.resolvedUrl("../playlist/AddPlaylistWidget.qml"),
                          { m3u: false, kindChoice: true, screenState: splashState },
                          MyApp.text("add_playlist_short", "Add playlist", MyApp.textRevision), 520, 450,
                          { onResult: () => root.forceActiveFocus(), onDismissed: () => root.forceActiveFocus() })
    }

    BackgroundWidget {
        anchors.fill: parent
        overlayColor: Theme.splashShade

        Column {
            anchors.centerIn: parent
            spacing: 20
            Image {
                objectName: "splashLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 60
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/logo.png"
            }
            AnimatedImage {
                objectName: "splashLoader"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 70
                height: width * (sourceSize.height > 0 ? sourceSize.height / sourceSize.width : 1)
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/loader.gif"
                playing: true
            }
        }

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.bottomMargin: 20
            spacing: 16

            Column {
                objectName: "deviceBlock"
                visible: splashState.showDevice
                spacing: 4
                TextEdit {
                    objectName: "deviceAddressLine"
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    text: splashState.deviceLine(MyApp.text("mac_address", "Mac Address", splashState.tick), splashState.deviceAddress)
                    font: Theme.titleMedium
                    color: Theme.text
                    selectionColor: Theme.accent
                }
                TextEdit {
                    objectName: "deviceKeyLine"
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    text: splashState.deviceLine(MyApp.text("device_key", "Device Key", splashState.tick), splashState.deviceKey)
                    font: Theme.titleMedium
                    color: Theme.text
                    selectionColor: Theme.accent
                }
            }

            // The load ended without a playlist: what to do next, for as long as it holds.
            Rectangle {
                objectName: "firstStartPanel"
                visible: splashState.stuck
                width: parent.width
                height: panelColumn.implicitHeight + 32
                radius: 8
                color: Theme.panelShade
                border.width: 1
                border.color: Theme.frame

                Column {
                    id: panelColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 8
                    Text {
                        objectName: "firstStartTitle"
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: MyApp.text("no_playlist_title", "No playlist could be loaded for this device", splashState.tick)
                        font: Theme.withWeight(Theme.titleMedium, Theme.fontWeightBold)
                        color: Theme.text
                    }
                    Text {
                        objectName: "firstStartPage"
                        width: parent.width
                        wrapMode: Text.WrapAnywhere
                        textFormat: Text.StyledText
                        // The word table comes from the service: escaped, as is the address.
                        text: MyApp.escaped(MyApp.text("no_playlist_page", "Add one on the playlist page", splashState.tick)) + " <a href=\"" + MyApp.escaped(splashState.pageUrl) + "\">" + MyApp.escaped(splashState.pageUrl) + "</a>"
                        linkColor: Theme.accent
                        font: Theme.bodyLarge
                        color: Theme.text
                        onLinkActivated: link => Qt.openUrlExternally(link)
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    TextEdit {
                        objectName: "firstStartCredentials"
                        textFormat: TextEdit.PlainText
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        text: splashState.deviceLine(MyApp.text("mac_address", "Mac Address", splashState.tick), splashState.deviceAddress || "-")
                              + "    " + splashState.deviceLine(MyApp.text("device_key", "Device Key", splashState.tick), splashState.deviceKey || "-")
                        font: Theme.bodyLarge
                        color: Theme.text
                        selectionColor: Theme.accent
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: MyApp.text("no_playlist_next", "then choose Retry (or press Enter), or add a playlist from here.", splashState.tick)
                        font: Theme.bodyMedium
                        color: Theme.textDim
                    }
                    Row {
                        spacing: 20
                        NormalBtn {
                            objectName: "splashRetryButton"
                            title: MyApp.text("retry", "Retry", splashState.tick)
                            color: Theme.okButton
                            opacity: splashState.loading ? 0.5 : 1
                            onTapped: splashState.retry()
                        }
                        NormalBtn {
                            objectName: "splashAddButton"
                            width: 200
                            title: MyApp.text("add_playlist_short", "Add playlist", splashState.tick)
                            color: Theme.cancelButton
                            onTapped: root.openAdd()
                        }
                    }
                }
            }
        }
    }
}
