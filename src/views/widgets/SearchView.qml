import QtQuick
import QtQuick.Controls
import QevPlayer

// The search box: search icon, hint, and a clear icon while there is text. Every change of the
// text is reported; Enter only gives up the keyboard focus. The border thickens while the field
// holds the keyboard.
Rectangle {
    id: root
    objectName: "searchView"
    property bool compact: false
    property alias text: field.text
    // The text field itself, for screens that route keys around it.
    readonly property alias input: field
    signal changed(string text)
    // The field took the keyboard (a click into it or takeFocus()).
    signal focusTaken()

    function takeFocus() { field.forceActiveFocus() }

    height: 35
    radius: compact ? 6 : 20
    color: compact ? "#500740" : Qt.rgba(1, 1, 1, 0.10)
    border.width: field.activeFocus ? 2 : 1
    border.color: Theme.frame

    Image {
        id: searchIcon
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        source: "qrc:/assets/images/search.png"
        sourceSize: Qt.size(40, 40)
    }
    TextField {
        id: field
        objectName: "searchField"
        anchors.left: searchIcon.right
        anchors.leftMargin: 4
        anchors.right: clearIcon.visible ? clearIcon.left : parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        background: Item {}
        font: Theme.bodyLarge
        color: Theme.text
        placeholderText: MyApp.text("search", "Search", MyApp.textRevision) + "..."
        placeholderTextColor: Qt.rgba(1, 1, 1, 0.54)
        inputMethodHints: Qt.ImhNoPredictiveText
        onTextEdited: root.changed(text)
        onAccepted: root.forceActiveFocus()
        onActiveFocusChanged: if (activeFocus) root.focusTaken()
    }
    Text {
        id: clearIcon
        objectName: "searchClear"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text.length > 0
        text: "\u2715"
        font.pixelSize: 16
        color: Theme.text
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                field.clear()
                root.changed("")
            }
        }
    }
}
