/*
 * Maps each question and command of the mix actions onto one call to a service of the graph. It
 * keeps no state, so each answer is read live and a command's effect shows in the next read.
 */
#include "App/GraphMixTarget.h"
#include "App/AppGraph.h"
#include "App/WidgetBridge.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlaybackManager.h"
#include "Playback/WebRadio.h"

bool GraphMixTarget::stemsPlaying() const { return graph_.playback->source() == SourceKind::Stems; }
QStringList GraphMixTarget::stemNames() const { return graph_.playback->stemNames(); }
Mix GraphMixTarget::mix() const { return graph_.playback->mix(); }
bool GraphMixTarget::playWhenReady() const { return graph_.playback->playWhenReady(); }
void GraphMixTarget::toggleMute(const QString &stem) { graph_.playback->toggleMute(stem); }
void GraphMixTarget::setStemLevel(const QString &stem, float level) { graph_.playback->setStemLevel(stem, level); }
// Goes through nowPlaying and not the player, unlike the other mix commands.
void GraphMixTarget::cycleMix() { graph_.nowPlaying->cycleMix(); }
void GraphMixTarget::play() { graph_.playback->play(); }
void GraphMixTarget::pause() { graph_.playback->pause(); }
bool GraphMixTarget::stationSet() const { return graph_.radio->station().has_value(); }
void GraphMixTarget::radioToggle() { graph_.radio->toggle(); }
// The bridge is the process-wide shared one, fed with this graph's player and settings.
void GraphMixTarget::publish(bool force) { WidgetBridge::shared().publish(graph_.playback, graph_.settings, force); }
