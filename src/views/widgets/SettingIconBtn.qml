import QtQuick
import QevPlayer

// A settings tile: translucent wine box, white-tinted picture above a label.
Item {
    id: root
    property int kind: 0
    property bool selected: false
    property bool large: false
    // The pointer moved over the tile. A tile that comes out from under a closing dialog with the
    // pointer resting on it gets no move, only an entry, and does not say it.
    signal pointerMoved()
    signal tapped()

    readonly property var kinds: [
        { key: "parent_control", fallback: "Parent control", image: "lock.png", label: 30, largeLabel: 35, imageWidth: 100, largeImageWidth: 150 },
        { key: "user_account", fallback: "User Account", image: "account_icon.png", label: 20, largeLabel: 25, imageWidth: 60, largeImageWidth: 80 },
        { key: "change_language", fallback: "Change Language", image: "language.png", label: 20, largeLabel: 25, imageWidth: 60, largeImageWidth: 80 },
        { key: "hide_live_category", fallback: "Hide Live Categories", image: "hide.png", label: 16, largeLabel: 20, imageWidth: 40, largeImageWidth: 60 },
        { key: "hide_vod_category", fallback: "Hide Vod Categories", image: "hide.png", label: 16, largeLabel: 20, imageWidth: 40, largeImageWidth: 60 },
        { key: "hide_series_category", fallback: "Hide Series Categories", image: "hide.png", label: 16, largeLabel: 20, imageWidth: 40, largeImageWidth: 60 },
        { key: "clear_cache", fallback: "Clear Cache", image: "clear_cache.png", label: 30, largeLabel: 35, imageWidth: 100, largeImageWidth: 150 }
    ]
    readonly property var spec: kinds[Math.max(0, Math.min(6, kind))]

    Rectangle {
        id: tile
        anchors.fill: parent
        anchors.margins: 7
        radius: 14
        color: Theme.settingTileFill
        border.width: root.selected ? 3 : 0
        border.color: Theme.frame
        Behavior on anchors.margins { NumberAnimation { duration: 100 } }

        Column {
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: Math.max(6, (tile.height - picture.height - label.height) / 3)
            Image {
                id: picture
                anchors.horizontalCenter: parent.horizontalCenter
                width: (root.large ? root.spec.largeImageWidth : root.spec.imageWidth) + (root.selected ? 5 : 0)
                height: width * (sourceSize.height > 0 ? sourceSize.height / sourceSize.width : 1)
                source: "image://tint/ffffffde/" + root.spec.image
                fillMode: Image.PreserveAspectFit
            }
            Text {
                id: label
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: MyApp.text(root.spec.key, root.spec.fallback, MyApp.textRevision)
                font: Theme.withSize(Theme.bodyLarge, root.large ? root.spec.largeLabel : root.spec.label)
                color: Theme.text
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPositionChanged: root.pointerMoved()
        onClicked: root.tapped()
    }
}
