#pragma once
// The palette in use: the theme and accent settings, tinted by the playing song's artwork while
// "albumTheme" is on. Samples once per identity "thumb|albumTheme"; a late answer for an older
// identity is dropped. A sampled tint (or its loss to a song without one) fades every colour together
// over 0.4 s; theme, accent and the tint switched off change the palette at once. GUI thread.
#include "UI/Components/theme/ArtHue.h"
#include "UI/Components/theme/Palette.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ArtImages;
class PlayerPort;
class QVariantAnimation;
class Settings;

class ThemeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per window, made by the root model")
    Q_PROPERTY(Palette palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY paletteChanged)
    Q_PROPERTY(bool tinted READ tinted NOTIFY paletteChanged)
    // The accent setting's own colour (its light-theme shade), for icon tiles: neither the theme nor
    // the album tint moves it.
    Q_PROPERTY(QColor tileAccent READ tileAccent NOTIFY tileAccentChanged)
public:
    ThemeState(Settings *settings, PlayerPort *player, ArtUrl artUrl, ArtImages *images, QObject *parent = nullptr);

    // The palette on screen: during a fade, part of the way to target().
    Palette palette() const { return palette_; }
    // The palette the settings and the tint decide, where a fade ends.
    Palette target() const { return target_; }
    bool fading() const;
    QColor tileAccent() const;
    bool dark() const { return palette_.dark; }
    bool tinted() const { return settingsTint() && art_.has_value(); }
    std::optional<ArtHue> art() const { return art_; }
    // "<thumb>|true" or "<thumb>|false".
    QString identity() const;
    // Samplings started so far.
    int samplings() const { return samplings_; }

signals:
    void paletteChanged();
    void tileAccentChanged();

private:
    bool settingsTint() const;
    void follow();                     // the identity may have changed
    void recompute(bool fade = false); // the palette from the settings and `art_`
    QCoro::Task<> sample(QString thumb, quint64 gen);

    Settings *settings_;
    PlayerPort *player_;
    ArtUrl artUrl_;
    ArtImages *images_;
    Palette palette_;
    Palette target_;
    Palette from_; // where the running fade started
    QVariantAnimation *fade_;
    std::optional<ArtHue> art_;
    QString identity_;
    quint64 gen_ = 0;
    int samplings_ = 0;
};
