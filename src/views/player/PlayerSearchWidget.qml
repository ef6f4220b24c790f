pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// The in-player search: a search box over a grid of tiles (movies, the season's episodes or
// the channels). A click on a tile hands its item to `picked`.
Rectangle {
    id: root
    objectName: "playerSearchWidget"
    property string kind: "movie"
    signal picked(var item)

    width: 800
    height: 600
    color: "transparent"
    radius: 12
    border.width: 2
    border.color: Theme.frame

    PlayerSearchState {
        id: search
        objectName: "playerSearchState"
        kind: root.kind
    }

    Column {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 0
        SearchView {
            width: parent.width
            compact: true
            onChanged: text => search.searchText = text
        }
        Item { width: 1; height: 10 }
        Text {
            visible: search.seasonTitle.length > 0
            text: search.seasonTitle
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.text
            bottomPadding: 10
        }
        GridView {
            id: grid
            objectName: "playerSearchGrid"
            width: parent.width
            height: parent.height - y
            clip: true
            model: search
            cellWidth: Math.floor(width / search.columns)
            cellHeight: (cellWidth - 10) / 0.85 + 10
            delegate: Item {
                id: cell
                required property int index
                required property string title
                required property string icon
                width: grid.cellWidth
                height: grid.cellHeight
                ContentItem {
                    objectName: "playerSearchTile" + cell.index
                    width: parent.width - 10
                    height: parent.height - 10
                    title: cell.title
                    icon: cell.icon
                    fit: false
                    onTapped: root.picked(search.itemAt(cell.index))
                }
            }
        }
    }
}
