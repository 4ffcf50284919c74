import QtQuick

// Qt's own file dialog, drawn the same on every renderer: its panel comes through a shadow effect and its
// rows' hover through the style's ripple, and the software scene graph draws neither in place (the panel
// went missing, leaving the folder list and the name field over the page; a grey disc showed at the
// window's corner). When the dialog shows, its panel loses the effect, and the ripples in it, rows made
// later too, are hidden.
QtObject {
    id: look
    required property QtObject dialog
    property Item list: null

    function each(from, act) {
        act(from)
        for (let i = 0; i < from.children.length; ++i)
            each(from.children[i], act)
    }
    // The newest dialog that shows: another one may be open beneath it, or keep its hidden items.
    function find(from, names) {
        if (!from || !from.visible)
            return null
        if (names.includes(from.objectName))
            return from
        for (let i = from.children.length - 1; i >= 0; --i) {
            const found = find(from.children[i], names)
            if (found)
                return found
        }
        return null
    }
    function hideRipples(from) {
        each(from, item => { if (String(item).startsWith("QQuickMaterialRipple")) item.visible = false })
    }
    function apply() {
        const window = dialog.parentWindow
        const found = window ? find(window.contentItem, ["fileDialogListView", "folderDialogListView"]) : null
        if (!found)
            return
        // The dialog's panel: the outermost control around its list, just under the window's overlay.
        let panel = null
        for (let p = found; p && p !== window.contentItem; p = p.parent)
            if (p.background !== undefined)
                panel = p
        if (!panel)
            return
        if (panel.background)
            panel.background.layer.enabled = false
        hideRipples(panel)
        list = found
    }
    property Connections shows: Connections {
        target: look.dialog
        function onVisibleChanged() { if (look.dialog.visible) Qt.callLater(look.apply) }
    }
    property Connections rows: Connections {
        target: look.list ? look.list.contentItem : null
        function onChildrenChanged() { look.hideRipples(look.list.contentItem) }
    }
}
