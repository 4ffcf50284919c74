import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quavora.Components
import Quavora.Shell

// The window's content: a stack per tab, the bar, the now-playing cover and the level-0 overlays.
Item {
    id: root
    objectName: "rootView"

    readonly property RootModel model: rootModel
    readonly property Ui ui: rootModel.ui
    readonly property var pal: rootModel.palette
    // Set once the selected tab's first page is on screen.
    readonly property bool ready: pages.children.length > 0 && pages.currentReady

    RootModel {
        id: rootModel
        window: root.Window.window
    }
    // The icons' font; the program registers it early, off the GUI thread, and this finds it done.
    Component.onCompleted: SymbolMap.ensureFont()

    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.accent: tint.color
    Material.background: pal.bg
    Material.foreground: pal.label
    // Popups (menus, pickers, the file dialog) live on the window's overlay and take the window's look,
    // not this item's: the window follows the theme as well.
    Binding { target: root.Window.window; when: root.Window.window !== null; property: "Material.theme"; value: root.Material.theme }
    Binding { target: root.Window.window; when: root.Window.window !== null; property: "Material.accent"; value: tint.color }
    Binding { target: root.Window.window; when: root.Window.window !== null; property: "Material.foreground"; value: root.pal.label }

    // The palette itself fades on a tint change (ThemeState), every colour together.
    QtObject {
        id: tint
        readonly property color color: root.pal.accent
    }

    Rectangle {
        anchors.fill: parent
        color: root.pal.bg
    }

    // Plain anchors and visibility, not a layout: the layouts module would load with the first frame.
    Item {
        id: pages
        objectName: "pages"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: bar.visible ? bar.top : parent.bottom }
        readonly property int currentIndex: rootModel.bar.page
        property bool currentReady: false

        // Nine tab pages and the deck; each is made on its first visit, then kept.
        Repeater {
            model: 10
            delegate: Loader {
                id: slot
                required property int index
                property bool visited: false
                readonly property bool current: index === pages.currentIndex
                objectName: "tabSlot" + index
                anchors.fill: parent
                visible: current
                active: visited || current
                onCurrentChanged: if (current) visited = true
                Component.onCompleted: if (current) visited = true
                onLoaded: if (current) pages.currentReady = true
                sourceComponent: index === 9 ? deckPage : tabPage
                Component {
                    id: tabPage
                    TabPage { tab: slot.index; shown: slot.current }
                }
                Component {
                    id: deckPage
                    DeckTabPage { shown: slot.current }
                }
            }
        }
    }

    BarView {
        id: bar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        bar: rootModel.bar
    }

    // Made on its first opening, by address: the cover's popup and its types load with it.
    Loader {
        id: cover
        objectName: "coverSlot"
        function make() {
            if (source.toString() === "")
                setSource("NowPlayingCover.qml", { ui: root.ui })
        }
        Connections {
            target: root.ui
            function onNowPlayingOpenChanged() { if (root.ui.nowPlayingOpen) cover.make() }
        }
        Component.onCompleted: if (root.ui.nowPlayingOpen) make()
    }

    OverlayHost { level: 0; anchors.fill: parent }

    Shortcut {
        sequences: [StandardKey.Back, "Esc", "Alt+Left"]
        onActivated: root.ui.pop()
    }
    TapHandler {
        acceptedButtons: Buttons.Back
        onTapped: root.ui.pop()
    }
}
