import QtQuick

// Scrolls a list so that a row is at its top, after a delay and over a duration.
Item {
    id: root
    property var list: null
    property int row: 0

    function start(view, target, delayMs, durationMs) {
        list = view
        row = target
        animation.duration = Math.max(1, durationMs)
        delay.interval = Math.max(1, delayMs)
        delay.restart()
    }

    Timer {
        id: delay
        onTriggered: {
            if (!root.list || root.row < 0)
                return
            const from = root.list.contentY
            root.list.positionViewAtIndex(root.row, ListView.Beginning)
            const to = root.list.contentY
            root.list.contentY = from
            animation.to = to
            animation.restart()
        }
    }
    NumberAnimation {
        id: animation
        target: root.list
        property: "contentY"
        easing.type: Easing.InOutQuad
    }
}
