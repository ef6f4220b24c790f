pragma ComponentBehavior: Bound
import QtQuick
import QevPlayer

// Replay: the live categories holding archived channels, and the archived channels of the
// selected one, searched by title; a channel opens its programme screen.
FocusScope {
    id: root
    objectName: "replyScreen"
    focus: true
    readonly property bool large: MyApp.isFullScreen(height)

    ReplyScreenState {
        id: replyState
        objectName: "replyState"
        gridColumns: grid.columns
        onScrollToTop: grid.positionViewAtBeginning()
        onFocusRequested: (column, index) => {
            if (column === 0)
                categoryList.positionViewAtIndex(index, ListView.Contain)
            else
                grid.positionViewAtIndex(index, GridView.Contain)
            focusTimer.request(column * 100000 + index)
        }
    }

    DelayedFocus {
        id: focusTimer
        scope: root
        itemAt: target => target >= 100000 ? grid.itemAtIndex(target - 100000) : categoryList.itemAtIndex(target)
    }

    Keys.onPressed: event => {
        event.accepted = replyState.keyPressed(event.key)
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
                onBack: replyState.goBack()
            }
            SearchView {
                objectName: "replySearch"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 400
                onChanged: text => replyState.searchText = text
            }
        }

        Rectangle {
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            color: Theme.panelShade

            LoadingWidget {
                anchors.centerIn: parent
                visible: replyState.loading
            }

            Item {
                anchors.fill: parent
                anchors.margins: 20
                visible: !replyState.loading

                Item {
                    id: titleRow
                    width: parent.width
                    height: 40
                    Text {
                        textFormat: Text.PlainText
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: MyApp.text("replay", "Replay", MyApp.textRevision)
                        font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 25), Theme.fontWeightBold)
                        color: Theme.text
                    }
                    Text {
                        objectName: "replyCategoryTitle"
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: replyState.selectedCategoryTitle
                        font: Theme.withWeight(Theme.withSize(Theme.bodyLarge, 18), Theme.fontWeightBold)
                        color: Theme.text
                    }
                }

                ListView {
                    id: categoryList
                    objectName: "replyCategories"
                    anchors.top: titleRow.bottom
                    anchors.topMargin: 10
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    width: parent.width / 3
                    clip: true
                    spacing: 4
                    model: replyState.categories
                    delegate: Item {
                        id: categoryCell
                        required property int index
                        required property string title
                        required property int count
                        objectName: "replyCategory" + index
                        width: categoryList.width - 12
                        height: categoryItem.height
                        Rectangle {
                            anchors.fill: parent
                            z: 1
                            color: "transparent"
                            radius: 4
                            border.width: categoryCell.activeFocus ? 2 : 0
                            border.color: Theme.frame
                        }
                        CategoryItem {
                            id: categoryItem
                            width: parent.width
                            title: categoryCell.title
                            count: categoryCell.count
                            selected: categoryCell.index === replyState.selectedCategory
                            onTapped: replyState.selectCategory(categoryCell.index)
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        width: 1
                        color: Theme.accent
                    }
                }

                GridView {
                    id: grid
                    objectName: "replyChannels"
                    readonly property int columns: root.large ? 6 : 5
                    readonly property int gap: root.large ? 20 : 10
                    anchors.top: titleRow.bottom
                    anchors.topMargin: 10
                    anchors.bottom: parent.bottom
                    anchors.left: categoryList.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    clip: true
                    cellWidth: width / columns
                    cellHeight: (cellWidth - gap) / 0.9 + gap
                    model: replyState.channels
                    delegate: Item {
                        id: cell
                        required property int index
                        required property string title
                        required property string icon
                        objectName: "replyChannel" + index
                        width: grid.cellWidth
                        height: grid.cellHeight
                        Rectangle {
                            anchors.fill: parent
                            anchors.rightMargin: grid.gap
                            anchors.bottomMargin: grid.gap
                            z: 1
                            color: "transparent"
                            radius: 6
                            border.width: cell.activeFocus ? 3 : 0
                            border.color: Theme.frame
                        }
                        ContentItem {
                            anchors.fill: parent
                            anchors.rightMargin: grid.gap
                            anchors.bottomMargin: grid.gap
                            title: cell.title
                            icon: cell.icon
                            fit: true
                            large: root.large
                            onTapped: replyState.goToPrograms(cell.index)
                        }
                    }
                }
            }
        }
    }
}
