import QtQuick
import QevPlayer

// A large home tile: gradient box, picture above a label; a white frame while selected.
Item {
    id: root
    property int kind: 0
    property bool selected: false
    property bool large: false
    signal hoverEntered()
    signal tapped()

    readonly property var kinds: [
        { key: "live_tv", fallback: "Live TV", image: "live.png", label: 35, largeLabel: 45, imageWidth: 180, largeImageWidth: 240 },
        { key: "movies", fallback: "Movies", image: "movie.png", label: 25, largeLabel: 30, imageWidth: 90, largeImageWidth: 110 },
        { key: "replay", fallback: "Replay", image: "catchup.png", label: 25, largeLabel: 30, imageWidth: 90, largeImageWidth: 110 },
        { key: "series", fallback: "Series", image: "series.png", label: 25, largeLabel: 30, imageWidth: 90, largeImageWidth: 110 },
        { key: "playlists", fallback: "Playlists", image: "playlist.png", label: 25, largeLabel: 30, imageWidth: 90, largeImageWidth: 110 }
    ]
    readonly property int shownKind: Math.max(0, Math.min(4, kind))
    readonly property var look: kinds[shownKind]
    readonly property var gradientColours: Theme.homeTileGradients[shownKind]

    Rectangle {
        id: tile
        anchors.fill: parent
        anchors.margins: 10
        radius: 14
        border.width: root.selected ? 3 : 0
        border.color: Theme.frame
        Behavior on anchors.margins { NumberAnimation { duration: 100 } }
        // From the first colour at the right edge to the second at 80 % of the way left.
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: root.gradientColours[1] }
            GradientStop { position: 0.2; color: root.gradientColours[1] }
            GradientStop { position: 1.0; color: root.gradientColours[0] }
        }

        Column {
            anchors.centerIn: parent
            width: parent.width - 20
            spacing: Math.max(6, (tile.height - picture.height - label.height) / 3)
            Image {
                id: picture
                anchors.horizontalCenter: parent.horizontalCenter
                width: (root.large ? root.look.largeImageWidth : root.look.imageWidth) + (root.selected ? 5 : 0)
                height: width * (sourceSize.height > 0 ? sourceSize.height / sourceSize.width : 1)
                source: "qrc:/assets/images/" + root.look.image
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Text {
                id: label
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: MyApp.text(root.look.key, root.look.fallback, MyApp.textRevision)
                font: Theme.withSize(Theme.bodyLarge, root.large ? root.look.largeLabel : root.look.label)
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
        onEntered: root.hoverEntered()
        onClicked: root.tapped()
    }
}
