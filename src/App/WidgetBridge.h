#pragma once
// Placeholder widget bridge: publishes the widget snapshot. GUI thread.
#include <QObject>

class AppGraph;
class PlaybackManager;
class Settings;

class WidgetBridge : public QObject {
    Q_OBJECT
public:
    static WidgetBridge &shared();
    void start(AppGraph *graph) {
        graph_ = graph;
        ++starts;
    }
    void publish(PlaybackManager *pm, Settings *settings, bool force) {
        (void)pm, (void)settings;
        ++publishes;
        forcedPublishes += force ? 1 : 0;
    }
    int starts = 0;
    int publishes = 0;
    int forcedPublishes = 0;

private:
    WidgetBridge() = default;
    AppGraph *graph_ = nullptr;
};
