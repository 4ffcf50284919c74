import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Equaliser

// One parametric filter: a live curve whose handle follows the finger, its type and switch, and its
// frequency, gain, Q, slope and channel. Every change is written through the controller at once.
SettingsPage {
    id: page
    heading: editor.title
    objectName: "eqFilterPage"
    readonly property string profileId: route !== undefined && route.texts.length > 1 ? route.texts[0] : ""
    readonly property string filterId: route !== undefined && route.texts.length > 1 ? route.texts[1] : ""
    property EqFilterPageModel editor: EqFilterPageModel { ui: page.ui; profileId: page.profileId; filterId: page.filterId }

    Component.onCompleted: editor.appeared()
    StackView.onActivated: editor.appeared()

    actions: Item {
        objectName: "filterMenuButton"
        width: 40; height: 52
        Icon { anchors.centerIn: parent; name: "ellipsis.circle"; color: page.pal.accent }
        TapHandler { onTapped: page.editor.menu() }
    }

    component Param: Column {
        id: param
        property string title
        property string valueText
        property real position
        property real detent: -1
        signal prompt()
        signal moved(real v)
        width: parent ? parent.width : 0
        spacing: 4
        topPadding: 4
        bottomPadding: 4
        Item {
            width: parent.width
            height: 28
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: param.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadline
                color: page.pal.label2
            }
            ValueLabel {
                objectName: param.objectName + "Value"
                anchors.right: parent.right
                width: 110
                height: parent.height
                text: param.valueText
                onTapped: param.prompt()
            }
        }
        FaderSlider {
            objectName: param.objectName + "Fader"
            width: parent.width
            value: param.position
            fill: page.pal.accent
            detent: param.detent
            thumb: 24
            onMoved: (v) => param.moved(v)
        }
    }
    component Choice: Column {
        id: choice
        property string title
        property var options: []
        property int current: -1
        signal chosen(int i)
        width: parent ? parent.width : 0
        spacing: 8
        topPadding: 4
        bottomPadding: 4
        Label {
            text: choice.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.subheadline
            color: page.pal.label2
        }
        Segmented {
            objectName: choice.objectName + "Picker"
            width: parent.width
            options: choice.options
            current: choice.current
            onChosen: (i) => choice.chosen(i)
        }
    }

    SettingsSection {
        visible: page.editor.exists
        footer: page.editor.curveFooter
        SettingsRow {
            line: false
            implicitHeight: 190 + 12
            ResponseCurve {
                id: curve
                objectName: "filterCurve"
                x: 12; y: 6
                width: parent.width - 24
                height: 190
                chain: page.editor.chain
                preampDb: 0
                equaliserOn: page.editor.curveOn
                range: 18
                bandMarkers: false
                nodes: page.editor.nodes
                highlight: page.editor.highlight
                labels: true
                // A touch anywhere moves the handle to the finger at once.
                MouseArea {
                    objectName: "curveDrag"
                    anchors.fill: parent
                    preventStealing: true
                    onPressed: (m) => page.editor.drag(m.x, m.y, curve.width, curve.height)
                    onPositionChanged: (m) => page.editor.drag(m.x, m.y, curve.width, curve.height)
                }
            }
        }
    }
    SettingsSection {
        visible: page.editor.exists
        ValueCell {
            objectName: "typeRow"
            title: "Type"
            value: page.editor.typeName
            chevron: true
            TapHandler { onTapped: page.editor.typeSheet() }
        }
        ToggleCell {
            objectName: "onRow"
            title: "On"
            checked: page.editor.filterOn
            onToggled: (on) => page.editor.setFilterOn(on)
            line: false
        }
    }
    SettingsSection {
        visible: page.editor.exists
        footer: page.editor.paramsFooter
        SettingsRow {
            line: false
            implicitHeight: params.height
            Column {
                id: params
                x: 16
                width: parent.width - 32
                Param {
                    objectName: "freq"
                    title: "Frequency"
                    valueText: page.editor.freqText
                    position: page.editor.freqPosition
                    onPrompt: page.editor.freqPrompt()
                    onMoved: (v) => page.editor.setFreqPosition(v)
                }
                Param {
                    objectName: "gain"
                    visible: page.editor.hasGain
                    title: "Gain"
                    valueText: page.editor.gainText
                    position: page.editor.gainPosition
                    detent: 0.5
                    onPrompt: page.editor.gainPrompt()
                    onMoved: (v) => page.editor.setGainPosition(v)
                }
                Param {
                    objectName: "q"
                    visible: page.editor.showQ
                    title: "Q"
                    valueText: page.editor.qText
                    position: page.editor.qPosition
                    onPrompt: page.editor.qPrompt()
                    onMoved: (v) => page.editor.setQPosition(v)
                }
                Choice {
                    objectName: "slope"
                    visible: page.editor.hasSlope
                    title: "Slope (dB per octave)"
                    options: ["6", "12", "24", "36", "48"]
                    current: page.editor.slopeIndex
                    onChosen: (i) => page.editor.setSlopeIndex(i)
                }
                Choice {
                    objectName: "channel"
                    title: "Channel"
                    options: ["Both", "Left", "Right"]
                    current: page.editor.channelIndex
                    onChosen: (i) => page.editor.setChannelIndex(i)
                }
            }
        }
    }
}
