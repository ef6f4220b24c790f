import QtQuick
import QevPlayer

// The clock, rebuilt once a second; with the date when asked.
Text {
    id: root
    objectName: "timeCounter"
    textFormat: Text.PlainText
    property bool showDate: false
    property date now: new Date()

    font: Theme.bodyLarge
    color: Theme.text
    text: (showDate ? Qt.formatDateTime(now, "yyyy-MM-dd ") : "") + MyApp.formatTime(now.getTime() / 1000)

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: root.now = new Date()
    }
}
