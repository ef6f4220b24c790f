pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// Seven tiles: parental PIN, account, language, the three hide-category lists, clear cache.
FocusScope {
    id: root
    objectName: "settingScreen"
    focus: true
    readonly property bool large: MyApp.isFullScreen(height)
    // Cells of the tiles by index: [column, row, rows] over columns of shares 6, 4, 3 and 6;
    // a column holds one, two or three tiles.
    readonly property var shares: [6, 4, 3, 6]
    readonly property var tileCells: [[0, 0, 1], [1, 0, 2], [1, 1, 2], [2, 0, 3], [2, 1, 3], [2, 2, 3], [3, 0, 1]]

    SettingScreenState {
        id: settingState
        objectName: "settingState"
        onFocusRequested: index => focusTimer.request(index)
    }

    function keyboardFocusIndex() {
        for (let i = 0; i < tiles.count; ++i) {
            const tile = tiles.itemAt(i)
            if (tile && tile.activeFocus)
                return i
        }
        return -1
    }

    DelayedFocus {
        id: focusTimer
        scope: root
        itemAt: index => tiles.itemAt(index)
    }

    // Back from a dialog: the tile that opened it has the keyboard again.
    onActiveFocusChanged: if (activeFocus) settingState.keyboardBack()

    Keys.onPressed: event => {
        event.accepted = settingState.keyPressed(event.key, root.keyboardFocusIndex())
    }

    BackgroundWidget {
        anchors.fill: parent

        Item {
            id: header
            width: parent.width
            height: 70
            HeaderView {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                onBack: Shell.pop()
            }
        }

        Rectangle {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            Item {
                id: box
                anchors.centerIn: parent
                width: root.large ? 1300 : 1000
                height: root.large ? 450 : 350
                readonly property real part: width / 19

                Repeater {
                    id: tiles
                    model: 7
                    SettingIconBtn {
                        id: tile
                        required property int index
                        readonly property var cell: root.tileCells[index]
                        objectName: "settingTile" + index
                        kind: index
                        large: root.large
                        x: root.shares.slice(0, cell[0]).reduce((a, b) => a + b, 0) * box.part
                        y: cell[1] * box.height / cell[2]
                        width: root.shares[cell[0]] * box.part
                        height: box.height / cell[2]
                        selected: settingState.focusedIndex === index
                        onPointerMoved: if (settingState.focusedIndex !== tile.index) settingState.hover(tile.index)
                        onTapped: settingState.activate(tile.index)
                    }
                }
            }
        }
    }
}
