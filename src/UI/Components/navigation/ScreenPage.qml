import QtQuick
import QtQuick.Controls
import Quavora.Components

// A library screen: its bar (the back arrow once pushed, `title`, the trailing `tools`) over the palette's
// background, and the room the mini player takes at the bottom of its stack.
Page {
    id: page
    // A list screen keeps the large title wherever it stands in the stack; detail pages ask for inline.
    property bool largeTitle: true
    // Grouped lists (cards on a tinted ground) take the grouped background.
    property bool grouped: false
    property alias tools: bar.tools
    readonly property var pal: Env.palette
    readonly property real room: StackView.view ? StackView.view.room : 0

    background: Rectangle { color: page.grouped ? page.pal.groupedBg : page.pal.bg }
    header: LibraryBar {
        id: bar
        title: page.title
        large: page.largeTitle
        canGoBack: page.StackView.view !== null && page.StackView.index > 0
    }
}
