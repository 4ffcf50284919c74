#pragma once
// The remote mix actions' target over a composition root: its player, lock-screen bridge and settings,
// and the widget bridge. GUI thread.
#include "App/MixTarget.h"

class AppGraph;

class GraphMixTarget : public MixTarget {
public:
    // The graph must outlive the target.
    explicit GraphMixTarget(AppGraph &graph) : graph_(graph) {}

    bool stemsPlaying() const override;
    QStringList stemNames() const override;
    Mix mix() const override;
    bool playWhenReady() const override;
    void toggleMute(const QString &stem) override;
    void setStemLevel(const QString &stem, float level) override;
    void cycleMix() override;
    void play() override;
    void pause() override;
    bool stationSet() const override;
    void radioToggle() override;
    void publish(bool force) override;

private:
    AppGraph &graph_;
};
