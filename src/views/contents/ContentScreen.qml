pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QevPlayer

// The movie or series browser: categories on the left, the poster grid of the selected one on
// the right, a title search in the header and a choice of order.
FocusScope {
    id: root
    objectName: "contentScreen"
    focus: true
    // "movie" or "series".
    property string kind: "movie"
    readonly property bool large: MyApp.isFullScreen(height)

    ContentScreenState {
        id: browser
        objectName: "contentState"
        kind: root.kind
        large: root.large
        onScrollToTopRequested: grid.positionViewAtBeginning()
        onTileShown: row => grid.positionViewAtIndex(row, GridView.Contain)
        onRegionChanged: root.followRegion()
        onCategoryCursorChanged: categoryList.positionViewAtIndex(browser.categoryCursor, ListView.Contain)
    }

    function followRegion() {
        if (browser.region === "search")
            searchBox.takeFocus()
        else
            root.forceActiveFocus()
    }

    Keys.onPressed: event => {
        if (MyApp.opensSearch(event.key, event.modifiers)) {
            Shell.open(Shell.Search)
            event.accepted = true
            return
        }
        event.accepted = browser.keyPressed(event.key)
    }

    BackgroundWidget {
        anchors.fill: parent

        Item {
            id: header
            width: parent.width
            height: 80
            HeaderView {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                onBack: browser.goBack()
            }
            SearchView {
                id: searchBox
                objectName: "contentSearch"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 400
                onChanged: text => browser.searchText = text
                onFocusTaken: if (browser.region !== "search") browser.focusRegion("search")
            }
        }

        Rectangle {
            id: body
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            LoadingWidget {
                anchors.centerIn: parent
                visible: browser.loading
            }

            Item {
                anchors.fill: parent
                visible: !browser.loading

                // Categories.
                Item {
                    id: left
                    width: parent.width / 3
                    height: parent.height
                    Text {
                        id: heading
                        objectName: "contentHeading"
                        textFormat: Text.PlainText
                        x: 20
                        y: 10
                        text: browser.heading
                        font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 25), Theme.fontWeightBold)
                        color: Theme.text
                    }
                    ListView {
                        id: categoryList
                        objectName: "categoryList"
                        anchors.top: heading.bottom
                        anchors.topMargin: 10
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 10
                        clip: true
                        model: browser.categories
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        delegate: Item {
                            id: row
                            required property int index
                            required property string title
                            required property int count
                            objectName: "categoryRow" + index
                            width: categoryList.width - 1.5
                            height: 40
                            CategoryItem {
                                anchors.fill: parent
                                title: row.title
                                count: row.count
                                selected: browser.selectedCategoryIndex === row.index
                                keyboardMark: browser.region === "categories" && browser.categoryCursor === row.index
                                onTapped: browser.selectCategory(row.index)
                            }
                        }
                        // The magenta rule on the list's right.
                        Rectangle {
                            anchors.right: parent.right
                            width: 1.5
                            height: parent.height
                            color: Theme.accent
                        }
                    }
                }

                // Order, category title and the grid.
                Item {
                    anchors.left: left.right
                    anchors.right: parent.right
                    height: parent.height
                    Row {
                        id: bar
                        x: 10
                        y: 10
                        height: 30
                        spacing: 20
                        Text {
                            id: orderButton
                            objectName: "orderButton"
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: browser.orderLabel
                            font: Theme.withSize(Theme.titleMedium, 17)
                            color: Theme.accent
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: orderDialog.open()
                            }
                        }
                        Text {
                            objectName: "selectedCategoryTitle"
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            visible: browser.selectedCategoryTitle !== ""
                            text: browser.selectedCategoryTitle
                            font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 18), Theme.fontWeightBold)
                            color: Theme.text
                        }
                    }
                    GridView {
                        id: grid
                        objectName: "contentGrid"
                        anchors.top: bar.bottom
                        anchors.topMargin: 20
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        clip: true
                        model: browser.contents
                        readonly property int gap: root.large ? 20 : 10
                        cellWidth: Math.floor(width / browser.columns)
                        cellHeight: Math.floor((cellWidth - gap) / 0.9) + gap
                        cacheBuffer: cellHeight
                        // A new search, order or category resets the list: the tiles are kept
                        // and filled again instead of made anew.
                        reuseItems: true
                        boundsBehavior: Flickable.StopAtBounds
                        keyNavigationEnabled: false
                        ScrollBar.vertical: ScrollBar {}
                        delegate: Item {
                            id: cell
                            required property int index
                            required property string title
                            required property string icon
                            objectName: "contentTile" + index
                            width: grid.cellWidth
                            height: grid.cellHeight
                            ContentItem {
                                anchors.fill: parent
                                anchors.rightMargin: grid.gap
                                anchors.bottomMargin: grid.gap
                                title: cell.title
                                icon: cell.icon
                                large: root.large
                                selected: browser.region === "grid" && browser.tileIndex === cell.index
                                onHoverEntered: browser.hoverTile(cell.index)
                                onTapped: browser.openItem(cell.index)
                            }
                        }
                    }
                }
            }
        }
    }

    // The five orders; the current one filled magenta.
    Popup {
        id: orderDialog
        objectName: "orderDialog"
        parent: Overlay.overlay
        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        x: Math.round((parent.width - width) / 2)
        y: Math.round((parent.height - height) / 2)
        padding: 20
        property int cursor: browser.orderIndex
        onOpened: { cursor = browser.orderIndex; orderColumn.forceActiveFocus() }
        onClosed: root.followRegion()
        Overlay.modal: Rectangle { color: Theme.panelShade }
        background: Rectangle { color: Theme.dialogBarrier; radius: 12 }
        contentItem: Column {
            id: orderColumn
            spacing: 10
            focus: true
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Down) {
                    orderDialog.cursor = Math.min(orderDialog.cursor + 1, browser.orderLabels.length - 1)
                } else if (event.key === Qt.Key_Up) {
                    orderDialog.cursor = Math.max(orderDialog.cursor - 1, 0)
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    browser.chooseOrder(orderDialog.cursor)
                    orderDialog.close()
                } else {
                    return
                }
                event.accepted = true
            }
            Repeater {
                model: browser.orderLabels
                NormalBtn {
                    required property int index
                    required property string modelData
                    objectName: "orderChoice" + index
                    width: 250
                    height: 50
                    radius: 20
                    title: modelData
                    color: browser.orderIndex === index ? Theme.accent : "transparent"
                    border.width: hovered || orderDialog.cursor === index ? 2 : 0
                    onTapped: {
                        browser.chooseOrder(index)
                        orderDialog.close()
                    }
                }
            }
        }
    }
}
