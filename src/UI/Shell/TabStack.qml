import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Shell

// One tab's stack, following only its path: the common prefix stays, the rest is popped and the new
// routes pushed; a single step animates, a jump does not.
StackView {
    id: stack
    required property int tab
    property real room: 0
    readonly property Ui ui: Env.ui
    // The routes on screen, root excluded.
    readonly property int routeDepth: depth - 1
    // The tab was selected again: its top page is on screen once more, as after a pop.
    signal topReshown()

    RouteTable { id: routes }

    initialItem: routes.root(tab)

    function sync() {
        if (!ui)
            return
        const path = ui.pathOf(tab)
        let keep = 0
        while (keep < path.length && keep < depth - 1 && ui.sameRoute(get(keep + 1, StackView.ForceLoad).route, path[keep]))
            ++keep
        const pops = depth - 1 - keep
        const pushes = path.length - keep
        const animate = pops + pushes === 1
        if (pops > 0)
            pop(get(keep, StackView.ForceLoad), animate ? StackView.PopTransition : StackView.Immediate)
        for (let i = keep; i < path.length; ++i)
            push(routes.destination(path[i]), { route: path[i], name: routes.screenName(path[i].kind) },
                 animate ? StackView.PushTransition : StackView.Immediate)
    }

    Connections {
        target: stack.ui
        function onPathChanged(changed) { if (changed === stack.tab) stack.sync() }
    }
    Component.onCompleted: sync()
}
