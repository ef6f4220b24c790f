import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QevPlayer
import "../widgets"

// MyApp's window: the navigation stack of screens, the dialogs and the notices.
Window {
    id: root
    objectName: "mainWindow"
    width: Theme.windowWidth
    height: Theme.windowHeight
    visible: false
    color: Theme.window
    title: MyApp.title + " v" + MyApp.version

    // Tokens of pushed screens, by stack position, reported to the shell when they leave.
    property var screenTokens: []

    StackView {
        id: stack
        objectName: "navigationStack"
        anchors.fill: parent
        focus: true
        initialItem: "qrc:/qt/qml/QevPlayer/splash_screen/SplashScreen.qml"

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
            stack.push(url, properties)
            root.screenTokens.push(token)
        }
        function onPopRequested() {
            if (stack.depth > 1)
                stack.pop()
        }
        function onReplaceAllRequested(url, properties) {
            // Down to the bottom screen, then that one replaced: the stack holds only the new screen.
            if (stack.depth > 1)
                stack.pop(null, StackView.Immediate)
            root.releaseTokens(1)
            stack.replace(url, properties)
        }
        function onDialogRequested(id, kind, args) {
            const dialog = dialogComponent.createObject(root.contentItem, { dialogId: id, kind: kind, args: args })
            dialog.open()
        }
        function onCloseDialogRequested() {
            root.closeTopDialog()
        }
    }

    property var openDialogs: []
    function closeTopDialog() {
        if (openDialogs.length > 0)
            openDialogs[openDialogs.length - 1].close()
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
        height: toastText.implicitHeight + 30
        radius: height / 2
        color: Theme.toastFill
        visible: Shell.toasts.showing
        Text {
            id: toastText
            objectName: "toastText"
            anchors.centerIn: parent
            width: parent.width - 30
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Shell.toasts.message
            font: Theme.bodyMedium
            color: "white"
        }
    }
}
