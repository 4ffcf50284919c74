import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// The crossfade length, and "Sweet Fades" while there is a crossfade.
Column {
    id: cells
    required property SettingsRootModel settings
    readonly property var pal: Env.palette
    width: parent ? parent.width : 0

    SettingsRow {
        inset: 60
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            SettingsIcon { name: "arrow.left.arrow.right"; tint: "#FF9500"; anchors.verticalCenter: parent.verticalCenter }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Crossfade"
                font.pixelSize: Typography.body
                color: cells.pal.label
            }
        }
        ComboBox {
            id: crossfade
            objectName: "crossfade"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 96
            flat: true
            model: cells.settings.crossfadeChoices
            focusPolicy: Qt.NoFocus // a settings row's picker: a focused combo box torn down with its window crashed
            background: Ink { control: crossfade; implicitWidth: 96; implicitHeight: 40 }
            delegate: MenuItem {
                id: choice
                required property int index
                required property string modelData
                width: ListView.view.width
                text: modelData
                highlighted: crossfade.highlightedIndex === index
                background: MenuInk { control: choice }
            }
            popup.background: MenuCard {}
            popup.margins: 8
            currentIndex: cells.settings.crossfadeSec
            onActivated: index => {
                Haptics.selection()
                cells.settings.crossfadeSec = index
            }
        }
    }
    ToggleCell {
        visible: cells.settings.crossfadeSec >= 1
        height: visible ? implicitHeight : 0
        title: "Sweet Fades"
        icon: "rectangle.stack.fill"
        iconBg: "#FF9500"
        checked: cells.settings.sweetFades
        onToggled: on => cells.settings.sweetFades = on
    }
}
