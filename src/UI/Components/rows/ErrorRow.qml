import QtQuick
import Quavora.Components

// A failed load: "Couldn't Load" with a retry while a media server is set up, else "Not Connected"
// with a way to the music servers page. Decided when the row is made.
EmptyState {
    id: row
    property string failure
    signal retry()
    readonly property bool connected: App.hasSources()
    objectName: "errorRow"
    icon: connected ? "exclamationmark.triangle" : "server.rack"
    title: connected ? "Couldn't Load" : "Not Connected"
    message: connected ? failure : "Add your Plex or Jellyfin server to see your music here."
    action: connected ? "Try Again" : "Connect"
    onTriggered: connected ? retry() : Env.ui.push(Env.ui.route(Route.Servers, []))
}
