pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QevPlayer

// MyApp's window: the navigation stack of screens, the dialogs and the notices.
Window {
    id: root
    objectName: "mainWindow"
    width: Theme.windowWidth
    height: Theme.windowHeight
    visible: false
    color: Theme.window
    title: MyApp.title + " v" + MyApp.version

    // The first screen; the interface tests start elsewhere.
    property int initialScreen: Shell.Splash
    // Tokens of pushed screens, by stack position, reported to the shell when they leave.
    property var screenTokens: []
    // Open dialog frames, oldest first.
    property var openDialogs: []

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
        focus: true
        initialItem: Shell.screenUrl(root.initialScreen)

        pushEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 } }
        pushExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 } }
        popEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 } }
        popExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 } }
        replaceEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 } }
        replaceExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 200 } }

        onCurrentItemChanged: if (currentItem) currentItem.forceActiveFocus()
        onDepthChanged: root.releaseTokens(depth)
    }

    function releaseTokens(depth) {
        while (screenTokens.length > Math.max(0, depth - 1)) {
            const token = screenTokens.pop()
            if (token > 0)
                Shell.screenClosed(token)
        }
    }

    Connections {
        target: Shell
        function onPushRequested(url, properties, token) {
            root.screenTokens.push(token)
            // A screen that cannot be built never opened: its route is free again.
            if (!stack.push(url, properties, Shell.opensAtOnce(url) ? StackView.Immediate : StackView.Transition)) {
                root.screenTokens.pop()
                Shell.screenClosed(token)
            }
        }
        function onPopRequested() {
            if (stack.depth > 1)
                stack.pop()
        }
        function onReplaceAllRequested(url, properties) {
            // Every screen replaced in one step: the stack holds only the new screen.
            stack.replace(null, url, properties)
            root.releaseTokens(1)
        }
        function onDialogRequested(id, kind, args) {
            const dialog = dialogComponent.createObject(root.contentItem, { dialogId: id, kind: kind, args: args })
            dialog.open()
        }
        function onCloseDialogRequested(id) {
            for (const dialog of root.openDialogs.slice()) {
                if (dialog.dialogId === id)
                    dialog.close()
            }
        }
    }

    Component {
        id: dialogComponent
        DialogFrame {
            id: frame
            // The keyboard goes back to the screen when the last dialog has gone.
            onClosed: if (root.openDialogs.length <= 1 && stack.currentItem) stack.currentItem.forceActiveFocus()
            Component.onCompleted: root.openDialogs.push(frame)
            Component.onDestruction: {
                const at = root.openDialogs.indexOf(frame)
                if (at >= 0)
                    root.openDialogs.splice(at, 1)
            }
        }
    }

    // Notices float above everything, one at a time (the shell's queue).
    Rectangle {
        id: toast
        objectName: "toast"
        parent: root.contentItem.Overlay.overlay
        z: 1000
        readonly property rect place: Shell.toasts.placement(Qt.size(root.width, root.height), Shell.toasts.toastWidth,
                                                             Shell.toasts.bottomPadding, height)
        x: place.x
        y: place.y
        width: Shell.toasts.toastWidth
        readonly property bool hasAction: Shell.toasts.actionText.length > 0
        height: Math.max(toastText.implicitHeight + 30, hasAction ? 60 : 0)
        radius: height / 2
        color: Theme.toastFill
        visible: Shell.toasts.showing
        Text {
            id: toastText
            objectName: "toastText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            x: 15
            width: parent.width - 30 - (toast.hasAction ? toastAction.width + 10 : 0)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Shell.toasts.message
            font: Theme.bodyMedium
            color: Theme.text
        }
        // A notice's action: a click, or Ctrl+Enter from anywhere while it shows.
        NormalBtn {
            id: toastAction
            objectName: "toastAction"
            visible: toast.hasAction
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 110
            height: 40
            color: Theme.accent
            textStyle: Theme.titleSmall
            title: Shell.toasts.actionText
            onTapped: Shell.toasts.act()
        }
        Shortcut {
            sequences: ["Ctrl+Return", "Ctrl+Enter"]
            context: Qt.ApplicationShortcut
            enabled: toast.hasAction && Shell.toasts.showing
            onActivated: Shell.toasts.act()
        }
    }
}
