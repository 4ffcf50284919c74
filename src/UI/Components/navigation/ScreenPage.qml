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
    // The list the bar stands over: the first shown flickable of the page's content.
    readonly property Flickable scroller: {
        const kids = page.contentChildren
        for (let i = 0; i < kids.length; ++i)
            if (kids[i] instanceof Flickable && kids[i].visible)
                return kids[i]
        return null
    }
    readonly property real room: StackView.view ? StackView.view.room : 0

    background: Rectangle { color: page.grouped ? page.pal.groupedBg : page.pal.bg }
    header: LibraryBar {
        id: bar
        title: page.title
        large: page.largeTitle
        scrolled: page.scroller !== null && !page.scroller.atYBeginning
        canGoBack: page.StackView.view !== null && page.StackView.index > 0
    }
}
