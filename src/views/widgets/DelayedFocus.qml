import QtQuick
import QevPlayer

// Gives the keyboard focus to one of a screen's items a moment after it was asked for, and only
// while the screen still holds the focus: a hover on a screen under a dialog, or a request that
// fires after a dialog opened, must not pull the keyboard out of the dialog.
Timer {
    id: timer
    // The screen whose items take the focus.
    required property Item scope
    // The item for an index, or null.
    property var itemAt: index => null
    property int target: -1
    interval: Theme.focusDelay

    function request(index) {
        target = index
        restart()
    }

    onTriggered: {
        if (!scope.activeFocus)
            return
        const item = itemAt(target)
        if (item)
            item.forceActiveFocus()
    }
}
