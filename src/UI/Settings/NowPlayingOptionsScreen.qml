import QtQuick
import QtQuick.Controls
import Quavora.Components
import Quavora.Settings

// "Now Playing": which optional buttons show under the playback controls, the swipe-up gesture and
// the lock screen's back button. Every switch writes its setting the moment it flips.
SettingsPage {
    id: screen
    objectName: "nowPlayingOptions"
    heading: "Now Playing"
    readonly property var settings: App.settings
    property NowPlayingOptionsModel buttons: NowPlayingOptionsModel {}

    SettingsSection {
        footer: "Choose which buttons show under the playback controls."
        Repeater {
            model: screen.buttons
            ToggleCell {
                required property int index
                required property string name
                required property string symbol
                required property bool shown
                required title
                objectName: "button-" + name
                icon: symbol
                iconBg: "#5AC8FA"
                checked: shown
                line: index < 4
                onToggled: v => screen.buttons.setOn(index, v)
            }
        }
    }

    SettingsSection {
        header: "Gestures"
        footer: "Off, swiping up on the art or the stems does nothing. Tap Playing Next under the controls instead."
        ToggleCell {
            objectName: "swipeUpQueue"
            title: "Swipe Up for Playing Next"; icon: "hand.draw"; iconBg: "#5856D6"; line: false
            checked: screen.settings ? screen.settings.swipeUpQueue : true
            onToggled: on => screen.settings.swipeUpQueue = on
        }
    }

    SettingsSection {
        header: "Media Controls"
        footer: "While stems play, the back button of the desktop\u2019s media controls and of headphones moves to the next mix instead of the previous song, like the Mix button on the car display. The mix name shows after the artist."
        ToggleCell {
            objectName: "lockScreenMix"
            title: "Back Button Changes Mix"; icon: "lock.fill"; iconBg: "#FF9500"; line: false
            checked: screen.settings ? screen.settings.lockScreenMix : false
            onToggled: on => screen.settings.lockScreenMix = on
        }
    }
}
