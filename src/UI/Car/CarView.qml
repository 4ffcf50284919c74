import QtQuick
import QtQuick.Controls
import Quavora.Car
import Quavora.Components
import Quavora.NowPlaying

// The car display's drawing of its interface controller: the top template (tab bar with its lists, a
// pushed list, the now-playing screen) with a back button, and a presented alert over it. Always dark.
Item {
    id: car
    property QtObject controller: null
    property int tab: 0
    readonly property QtObject topTemplate: controller ? controller.top : null
    // Each read goes through the top template itself: a handler or binding that ran before `tabs` caught
    // up with a new top would read a list's tabs.
    readonly property var tabList: topTemplate !== null && topTemplate.kind === "tabs" ? topTemplate.tabs : []
    readonly property bool tabs: tabList.length > 0
    // The tab that shows, by its identifier: a new tab bar (home and away offer other tabs, in another
    // order) keeps it when it still has it, else shows its first; also when it comes back from under a
    // pushed list or the now-playing screen.
    property string tabId: ""
    onTabChanged: if (tab < tabList.length) tabId = tabList[tab].userInfo
    onTopTemplateChanged: {
        const list = topTemplate !== null && topTemplate.kind === "tabs" ? topTemplate.tabs : []
        if (list.length === 0)
            return
        let found = 0
        for (let i = 0; i < list.length; ++i)
            if (list[i].userInfo === tabId)
                found = i
        tab = found
        tabId = list[found].userInfo
    }
    readonly property QtObject shown: topTemplate === null ? null
                                      : topTemplate.kind !== "tabs" ? topTemplate
                                      : topTemplate.tabs.length ? topTemplate.tabs[Math.min(tab, topTemplate.tabs.length - 1)] : null
    readonly property color ink: "#FFFFFF"
    readonly property color dim: "#9A9AA0"
    readonly property color line: "#2C2C2E"
    component Transport: Item {
        property string symbol
        property real size: 34
        signal tapped()
        width: 64; height: 64
        Icon { anchors.centerIn: parent; name: parent.symbol; size: parent.size; color: car.ink }
        TapHandler { onTapped: parent.tapped() }
    }

    function imageSource(image) {
        if (image.startsWith("tile:"))
            return "image://cartile/" + encodeURIComponent(image.substring(5))
        return ""
    }

    Rectangle { anchors.fill: parent; color: "#000000" }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: "#1C1C1E"
        ToolButton {
            id: back
            objectName: "carBack"
            visible: car.controller !== null && car.controller.depth > 0
            anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: 4 }
            width: 52; height: 52
            background: Ink { control: back }
            contentItem: Icon { name: "chevron.left"; size: 30; color: car.ink }
            onClicked: car.controller.pop()
        }
        Text {
            anchors {
                left: back.visible ? back.right : parent.left; right: parent.right
                verticalCenter: parent.verticalCenter
                leftMargin: back.visible ? 4 : 20; rightMargin: 20
            }
            text: car.shown ? (car.shown.kind === "nowPlaying" ? "Now Playing" : car.shown.title) : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: car.ink
            font.pixelSize: 22
            font.bold: true
        }
    }

    // A list: its rows, or its empty-view texts.
    ListView {
        id: list
        objectName: "carList"
        visible: car.shown !== null && car.shown.kind === "list"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: tabBar.visible ? tabBar.top : parent.bottom }
        clip: true
        model: visible ? car.shown.rows : null
        boundsBehavior: Flickable.StopAtBounds
        delegate: Column {
            id: rowRoot
            required property int index
            required property string header
            required property string text
            required property string detail
            required property string image
            required property string accessory
            required property bool disclosure
            required property bool playing
            required property QtObject item
            width: ListView.view.width
            Text {
                visible: rowRoot.header !== ""
                x: 20
                height: visible ? 34 : 0
                verticalAlignment: Text.AlignBottom
                text: rowRoot.header
                textFormat: Text.PlainText
                color: car.dim
                font.pixelSize: 15
                font.bold: true
            }
            ItemDelegate {
                objectName: "carRow" + rowRoot.index
                width: parent.width
                height: 64
                onClicked: rowRoot.item.select()
                background: Rectangle { color: parent.down ? "#2C2C2E" : "transparent" }
                contentItem: Item {
                    Image {
                        id: art
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48; height: 48
                        sourceSize: Qt.size(96, 96)
                        source: car.imageSource(rowRoot.image)
                        fillMode: Image.PreserveAspectCrop
                    }
                    Rectangle {
                        anchors.fill: art
                        visible: rowRoot.image.startsWith("symbol:") || rowRoot.image.startsWith("thumb:")
                        color: "#2C2C2E"
                        radius: 6
                        Icon {
                            anchors.centerIn: parent
                            visible: rowRoot.image.startsWith("symbol:")
                            name: visible ? rowRoot.image.substring(7) : "shuffle"
                            size: 28
                            color: car.ink
                        }
                    }
                    ArtworkItem {
                        anchors.fill: art
                        visible: rowRoot.image.startsWith("thumb:")
                        thumb: visible ? rowRoot.image.substring(6) : ""
                        size: 48
                        corner: 6
                        // Its default look is a black square: the grey tile under it shows until the picture comes.
                        fill: "transparent"
                        outline: "transparent"
                    }
                    Column {
                        anchors { left: rowRoot.image === "" ? parent.left : art.right; leftMargin: rowRoot.image === "" ? 20 : 14; right: trail.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        Text {
                            width: parent.width
                            text: rowRoot.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: car.ink
                            font.pixelSize: 19
                        }
                        Text {
                            width: parent.width
                            visible: rowRoot.detail !== ""
                            text: rowRoot.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: car.dim
                            font.pixelSize: 15
                        }
                    }
                    Row {
                        id: trail
                        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                        spacing: 8
                        Icon { visible: rowRoot.playing; name: "speaker.wave.2.fill"; size: 22; color: "#FA2D48" }
                        Icon { visible: rowRoot.accessory !== ""; name: rowRoot.accessory === "" ? "arrow.down.circle.fill" : rowRoot.accessory; size: 22; color: car.dim }
                        Icon { visible: rowRoot.disclosure; name: "chevron.right"; size: 26; color: car.dim }
                    }
                }
            }
            Rectangle { x: rowRoot.image === "" ? 20 : 70; width: parent.width - x; height: 1; color: car.line }
        }
        Column {
            anchors.centerIn: parent
            visible: list.visible && list.count === 0
            spacing: 6
            width: parent.width - 80
            Repeater {
                model: car.shown && car.shown.kind === "list" ? car.shown.emptyTitles : []
                Text {
                    required property string modelData
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: modelData
                    textFormat: Text.PlainText
                    color: car.ink
                    font.pixelSize: 22
                    font.bold: true
                }
            }
            Repeater {
                model: car.shown && car.shown.kind === "list" ? car.shown.emptySubtitles : []
                Text {
                    required property string modelData
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: modelData
                    textFormat: Text.PlainText
                    color: car.dim
                    font.pixelSize: 17
                }
            }
        }
    }

    // The now-playing screen: the artwork beside the song, its progress and times, the player's buttons
    // and Up Next.
    Row {
        id: nowPlaying
        objectName: "carNowPlaying"
        readonly property bool showing: car.shown !== null && car.shown.kind === "nowPlaying"
        readonly property real side: Math.min(220, car.width * 0.3)
        readonly property real textWidth: Math.min(420, car.width - side - spacing - 48)
        // The player's position, read on a tick while the screen shows and plays.
        property real position: 0
        function readPosition() { position = showing ? car.shown.positionMs() : 0 }
        visible: showing
        anchors.centerIn: parent
        anchors.verticalCenterOffset: bar.height / 2
        spacing: 36
        onShowingChanged: readPosition()
        Timer {
            interval: 500
            repeat: true
            triggeredOnStart: true
            running: nowPlaying.showing && car.shown.playing && car.visible
            onTriggered: nowPlaying.readPosition()
        }
        Connections {
            target: nowPlaying.showing ? car.shown : null
            function onChanged() { nowPlaying.readPosition() }
        }
        Rectangle {
            objectName: "carArtwork"
            anchors.verticalCenter: parent.verticalCenter
            width: nowPlaying.side; height: nowPlaying.side
            radius: 10
            color: "#2C2C2E"
            Icon { anchors.centerIn: parent; visible: !art.hasImage; name: "music.note"; size: 64; color: car.dim }
            ArtworkItem {
                id: art
                anchors.fill: parent
                thumb: nowPlaying.showing ? car.shown.songThumb : ""
                size: nowPlaying.side
                corner: 10
                // Its default look is a black square: the tile with its note shows without a picture.
                fill: "transparent"
                outline: "transparent"
            }
        }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, nowPlaying.textWidth)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: nowPlaying.showing ? car.shown.songTitle : ""
                textFormat: Text.PlainText
                color: car.ink
                font.pixelSize: 26
                font.bold: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, nowPlaying.textWidth)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: nowPlaying.showing ? car.shown.songArtist : ""
                textFormat: Text.PlainText
                color: car.dim
                font.pixelSize: 18
            }
        }
        Column {
            objectName: "carProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            readonly property real duration: nowPlaying.showing ? car.shown.durationMs : 0
            width: nowPlaying.textWidth
            spacing: 6
            Rectangle {
                width: parent.width
                height: 4
                radius: 2
                color: car.line
                Rectangle {
                    objectName: "carProgressFill"
                    height: parent.height
                    radius: 2
                    width: parent.width * NowPlayingRules.fraction(nowPlaying.position, parent.parent.duration)
                    color: car.ink
                }
            }
            Item {
                width: parent.width
                height: 18
                Text {
                    objectName: "carElapsed"
                    anchors.left: parent.left
                    text: NowPlayingRules.elapsed(nowPlaying.position)
                    textFormat: Text.PlainText
                    color: car.dim
                    font.pixelSize: 14
                }
                Text {
                    objectName: "carRemaining"
                    anchors.right: parent.right
                    text: NowPlayingRules.remaining(nowPlaying.position, parent.parent.duration)
                    textFormat: Text.PlainText
                    color: car.dim
                    font.pixelSize: 14
                }
            }
        }
        Row {
            // The transport the car's own now-playing screen draws around an app's buttons.
            objectName: "carTransport"
            anchors.horizontalCenter: parent.horizontalCenter
            readonly property bool playing: car.shown !== null && car.shown.kind === "nowPlaying" && car.shown.playing
            spacing: 40
            Transport { objectName: "carPrevious"; symbol: "backward.fill"; onTapped: car.shown.skip(false) }
            Transport {
                objectName: "carPlayPause"
                symbol: parent.playing ? "pause.fill" : "play.fill"
                size: 44
                onTapped: car.shown.togglePlay()
            }
            Transport { objectName: "carNext"; symbol: "forward.fill"; onTapped: car.shown.skip(true) }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 22
            Repeater {
                model: car.shown && car.shown.kind === "nowPlaying" ? car.shown.buttons : []
                RoundButton {
                    required property var modelData
                    required property int index
                    objectName: "carButton" + index
                    width: 72; height: 72
                    highlighted: modelData.selected
                    contentItem: Icon {
                        name: modelData.kind === "image" ? modelData.image : modelData.kind
                        size: 34
                        color: modelData.selected ? "#FA2D48" : car.ink
                    }
                    background: Rectangle { radius: 36; color: "#2C2C2E" }
                    onClicked: car.shown.tapButton(index)
                }
            }
        }
        Button {
            objectName: "carUpNext"
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: car.shown !== null && car.shown.kind === "nowPlaying" && car.shown.upNextEnabled
            contentItem: Text {
                text: "Up Next"
                color: parent.enabled ? car.ink : car.dim
                font.pixelSize: 19
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { implicitWidth: 160; implicitHeight: 48; radius: 24; color: "#2C2C2E" }
            onClicked: car.shown.tapUpNext()
        }
    }
    }

    // The tab bar of the root.
    Row {
        id: tabBar
        visible: car.tabs
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 64
        Repeater {
            model: car.tabList
            ItemDelegate {
                required property QtObject modelData
                required property int index
                objectName: "carTab" + index
                width: tabBar.width / Math.max(1, car.tabList.length)
                height: tabBar.height
                background: Rectangle { color: "#1C1C1E" }
                onClicked: car.tab = index
                contentItem: Column {
                    spacing: 2
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: modelData.tabImage
                        size: 26
                        color: car.tab === index ? "#FA2D48" : car.dim
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.title
                        textFormat: Text.PlainText
                        color: car.tab === index ? "#FA2D48" : car.dim
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    // A presented alert.
    Rectangle {
        anchors.fill: parent
        visible: car.controller !== null && car.controller.presented !== null
        color: "#99000000"
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 80, 420)
            height: alertColumn.implicitHeight + 40
            radius: 16
            color: "#2C2C2E"
            Column {
                id: alertColumn
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 20 }
                spacing: 18
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: car.controller && car.controller.presented ? car.controller.presented.titles[0] : ""
                    textFormat: Text.PlainText
                    color: car.ink
                    font.pixelSize: 20
                    font.bold: true
                }
                Button {
                    objectName: "carAlertAction"
                    anchors.horizontalCenter: parent.horizontalCenter
                    contentItem: Text {
                        text: car.controller && car.controller.presented ? car.controller.presented.actionTitle : ""
                        textFormat: Text.PlainText
                        color: "#FA2D48"
                        font.pixelSize: 19
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { implicitWidth: 140; implicitHeight: 44; radius: 22; color: "#3A3A3C" }
                    onClicked: car.controller.presented.tapAction()
                }
            }
        }
    }
}
