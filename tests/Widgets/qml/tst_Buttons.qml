import QtQuick
import QtTest
import QuavoraWidgets

// A test case is never visible itself: the views go on a stage beside it, so their buttons are shown.
Item {
    id: stage
    width: 420
    height: 420

    TestCase {
        id: test
        name: "WidgetButtons"
        when: windowShown

        Component {
            id: viewComponent
            WidgetView {}
        }

        function show(kind, family) {
            fixture.clear();
            const view = createTemporaryObject(viewComponent, stage, { vm: fixture.model(kind, family) });
            verify(view, kind + " " + family);
            waitForRendering(view);
            return view;
        }

        // The shown item of that name: the large mixer keeps its medium header's pill, hidden.
        function shown(item, name) {
            if (item.objectName === name && item.visible)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = shown(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function click(view, name) {
            const target = shown(view, name);
            verify(target, name);
            verify(target.visible, name + " shown");
            mouseClick(target);
        }

        function test_large_mixer() {
            const view = show("mixer", "large");
            click(view, "mute-vocals");
            click(view, "minus-drums"); // at level 0: off
            click(view, "plus-drums");
            click(view, "minus-bass");
            click(view, "plus-bass"); // at level 1: off
            click(view, "mute-other");
            click(view, "pill");
            click(view, "play");
            compare(fixture.sent, ["mute vocals", "nudge drums 1", "nudge bass -1", "mute other", "cycle", "playPause"]);
        }

        function test_medium_mixer() {
            const view = show("mixer", "medium");
            click(view, "pill");
            click(view, "minus-other");
            click(view, "plus-vocals");
            compare(fixture.sent, ["cycle", "nudge other -1", "nudge vocals 1"]);
        }

        function test_mix_widgets_and_control() {
            for (const family of ["small", "rect", "circular"]) {
                const view = show("mix", family);
                click(view, family === "small" ? "pill" : family);
                compare(fixture.sent, ["cycle"], family);
            }
            const control = show("control", "rect");
            click(control, "control");
            compare(fixture.sent, ["cycle"]);
        }
    }
}
