pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QevPlayer

// One movie or series: backdrop, poster with its rating, the details, the buttons, and for a
// series the seasons and the episodes of the selected season.
FocusScope {
    id: root
    objectName: "contentDetailScreen"
    focus: true
    // "movie" or "series", and the item (a catalogue record) it shows.
    property string kind: "movie"
    property var item

    ContentDetailState {
        id: detail
        objectName: "detailState"
        onEpisodesToTopRequested: episodeList.positionViewAtBeginning()
        onEpisodeShown: row => episodeList.positionViewAtIndex(row, ListView.Contain)
    }
    Component.onCompleted: detail.start(root.kind, root.item)

    Keys.onPressed: event => {
        event.accepted = detail.keyPressed(event.key)
    }

    Image {
        id: backdrop
        objectName: "detailBackdrop"
        anchors.fill: parent
        source: Posters.url(detail.backdrop)
        sourceSize: Qt.size(root.width, root.height)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.65)
    }

    // Header: back and the seasons.
    Item {
        id: header
        x: 20
        y: 15
        width: parent.width - 40
        height: 50
        BackBtn {
            id: back
            anchors.verticalCenter: parent.verticalCenter
            onTapped: detail.goBack()
        }
        ListView {
            id: seasonRow
            objectName: "seasonRow"
            anchors.left: back.right
            anchors.leftMargin: 20
            anchors.right: parent.right
            height: 50
            anchors.verticalCenter: parent.verticalCenter
            orientation: ListView.Horizontal
            spacing: 15
            clip: true
            visible: !detail.isMovie && count > 0
            model: detail.seasons
            delegate: Item {
                id: seasonCell
                required property int index
                required property string title
                objectName: "seasonButton" + index
                width: 180
                height: 50
                NormalBtn {
                    anchors.fill: parent
                    radius: 12
                    title: seasonCell.title
                    textStyle: Theme.withWeight(Theme.bodyLarge, Theme.fontWeightBold)
                    color: detail.selectedSeasonIndex === seasonCell.index ? Theme.accent : Theme.wineSelected
                    onTapped: detail.selectSeason(seasonCell.index)
                }
            }
        }
    }

    Row {
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        readonly property real unit: width / 4

        // Poster and rating.
        Item {
            width: parent.unit
            height: parent.height
            Item {
                id: posterBox
                objectName: "detailPoster"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 50
                width: 230
                height: 350
                // A soft white glow: rings fading outwards.
                Repeater {
                    model: 6
                    Rectangle {
                        required property int index
                        anchors.fill: parent
                        anchors.margins: -(index + 1) * 2
                        radius: 6 + (index + 1) * 2
                        color: "transparent"
                        border.width: 2
                        border.color: Qt.rgba(1, 1, 1, 0.22 - index * 0.035)
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: Theme.posterFill
                    clip: true
                    Image {
                        id: poster
                        anchors.fill: parent
                        source: Posters.url(detail.poster)
                        sourceSize: Qt.size(230, 350)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    Image {
                        anchors.fill: parent
                        visible: poster.status !== Image.Ready
                        source: "qrc:/assets/images/default.png"
                        fillMode: Image.PreserveAspectFit
                    }
                }
            }
            Row {
                objectName: "detailStars"
                anchors.top: posterBox.bottom
                anchors.topMargin: 20
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 2
                Repeater {
                    model: 10
                    Item {
                        id: star
                        required property int index
                        // Full, half or empty, from the rating out of ten.
                        readonly property real fill: Math.max(0, Math.min(1, Math.floor((detail.rating - index) * 2) / 2))
                        width: 18
                        height: 18
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: "\u2605"
                            font.pixelSize: 18
                            color: "#9E9E9E"
                        }
                        Item {
                            width: parent.width * star.fill
                            height: parent.height
                            clip: true
                            Text {
                                textFormat: Text.PlainText
                                x: (star.width - width) / 2
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\u2605"
                                font.pixelSize: 18
                                color: Theme.amber
                            }
                        }
                    }
                }
            }
        }

        // Title, details, plot and buttons.
        Item {
            width: parent.unit * 2
            height: parent.height
            Column {
                id: texts
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: detail.isMovie ? 80 : 30
                anchors.rightMargin: detail.isMovie ? 50 : 20
                y: 40
                spacing: 12
                Text {
                    objectName: "detailTitle"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: detail.title
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.withSize(Theme.titleLarge, 25)
                    color: Theme.text
                }
                DetailRow {
                    objectName: "detailReleaseDate"
                    visible: detail.isMovie
                    label: MyApp.text("release_date", "Release Date", MyApp.textRevision)
                    value: detail.releaseDate
                }
                DetailRow {
                    objectName: "detailLength"
                    visible: detail.isMovie
                    label: MyApp.text("length", "Length", MyApp.textRevision)
                    value: detail.duration
                }
                DetailRow {
                    objectName: "detailDirector"
                    label: MyApp.text("director", "Director", MyApp.textRevision)
                    value: detail.director
                }
                DetailRow {
                    objectName: "detailCast"
                    label: MyApp.text("cast", "Cast", MyApp.textRevision)
                    value: detail.cast
                }
                Rectangle {
                    width: parent.width
                    height: 2
                    color: Theme.accent
                }
                Text {
                    objectName: "detailPlot"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: detail.plot
                    wrapMode: Text.WordWrap
                    maximumLineCount: 5
                    elide: Text.ElideRight
                    font: Theme.bodyLarge
                    color: Theme.text
                }
            }
            Row {
                id: buttons
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: (parent.width - 200 * visibleCount) / (visibleCount + 1)
                readonly property int visibleCount: (detail.isMovie ? 1 : 0) + (detail.trailer !== "" ? 1 : 0) + 1
                NormalBtn {
                    objectName: "watchButton"
                    visible: detail.isMovie
                    width: 200
                    height: 50
                    radius: 30
                    color: Theme.posterFill
                    title: MyApp.text("watch_movie", "Watch Movie", MyApp.textRevision)
                    border.width: hovered || detail.selectedButton === ContentDetailState.WatchButton ? 2 : 0
                    onTapped: detail.watchMovie()
                }
                NormalBtn {
                    objectName: "trailerButton"
                    visible: detail.trailer !== ""
                    width: 200
                    height: 50
                    radius: 30
                    color: Theme.posterFill
                    title: MyApp.text("watch_trailer", "Watch Trailer", MyApp.textRevision)
                    border.width: hovered || detail.selectedButton === ContentDetailState.TrailerButton ? 2 : 0
                    onTapped: detail.openTrailer()
                }
                NormalBtn {
                    objectName: "favoriteButton"
                    width: 200
                    height: 50
                    radius: 30
                    color: Theme.posterFill
                    title: detail.favoriteLabel
                    border.width: hovered || detail.selectedButton === ContentDetailState.FavoriteButton ? 2 : 0
                    onTapped: detail.toggleFavorite()
                }
            }
        }

        // The episodes of the selected season.
        Item {
            width: parent.unit
            height: parent.height
            ListView {
                id: episodeList
                objectName: "episodeList"
                anchors.fill: parent
                anchors.rightMargin: 20
                clip: true
                visible: !detail.isMovie && count > 0
                model: detail.episodes
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: episodeRow
                    required property int index
                    required property string title
                    objectName: "episodeRow" + index
                    width: episodeList.width
                    height: label.implicitHeight + 16 + 10
                    readonly property bool chosen: detail.selectedEpisodeIndex === index
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 5
                        anchors.bottomMargin: 5
                        radius: 12
                        color: episodeRow.chosen ? Theme.accent : Theme.wineSelected
                        border.width: episodeRow.chosen ? 2 : 0
                        border.color: Theme.frame
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.fill: parent
                            anchors.margins: 8
                            text: episodeRow.title
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                            font: Theme.bodyMedium
                            color: Theme.text
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onEntered: detail.hoverEpisode(episodeRow.index)
                        onExited: if (episodeRow.chosen) detail.hoverEpisode(-1)
                        onClicked: detail.openEpisode(episodeRow.index)
                    }
                }
            }
        }
    }

    LoadingWidget {
        objectName: "detailLoading"
        anchors.centerIn: parent
        visible: detail.loading
    }
}
