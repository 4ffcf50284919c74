/*
 * Holds the palette on screen and the one it is heading for. Changes of settings and song arrive
 * as signals and end in recompute(), which builds the target and either sets it at once or starts
 * a fade. A new identity goes through follow(), which may start a sampling whose answer comes back
 * later and fades in. The generation counter ties each answer to the identity that asked for it.
 */
#include "UI/Components/theme/ThemeState.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "UI/Components/services/PlayerPort.h"

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>

ThemeState::ThemeState(Settings *settings, PlayerPort *player, ArtUrl artUrl, ArtImages *images, QObject *parent)
    : QObject(parent), settings_(settings), player_(player), artUrl_(std::move(artUrl)), images_(images),
      fade_(new QVariantAnimation(this)) {
    // Both start untinted, so there is a palette to show before the first artwork is sampled.
    palette_ = target_ = Palette::of(settings_->theme(), settings_->accent());
    fade_->setDuration(400);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // Ticks only while a fade runs.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
        const Palette p = Palette::mix(from_, target_, t.toDouble());
        assign(this, palette_, p, &ThemeState::paletteChanged);
    });
    connect(settings_, &Settings::themeChanged, this, [this] { recompute(); });
    connect(settings_, &Settings::accentChanged, this, [this] {
        recompute();
        emit tileAccentChanged();
    });
    connect(settings_, &Settings::albumThemeChanged, this, &ThemeState::follow);
    connect(player_, &PlayerPort::currentChanged, this, &ThemeState::follow);
    follow();
}

bool ThemeState::settingsTint() const { return settings_->albumTheme(); }

QString ThemeState::identity() const {
    return player_->currentThumb() % QLatin1Char('|') %
           (settingsTint() ? QLatin1String("true") : QLatin1String("false"));
}

void ThemeState::follow() {
    const QString id = identity();
    // The same artwork and tint setting keep the sampled hue, so only the palette is rebuilt. The
    // counter is 0 only before the first call.
    if (id == identity_ && gen_ > 0) {
        recompute();
        return;
    }
    identity_ = id;
    // Counting up also cancels a sampling under way when no new one is started below.
    const quint64 gen = ++gen_;
    const QString thumb = player_->currentThumb();
    if (settingsTint() && !thumb.isEmpty()) {
        ++samplings_;
        sample(thumb, gen);
        // The old hue stays until the answer comes, so the fade runs from one tint to the next
        // without passing through the plain palette.
        return;
    }
    art_.reset();
    recompute();
}

QCoro::Task<> ThemeState::sample(QString thumb, quint64 gen) {
    // The object may be destroyed while the coroutine waits, so this is tested before any member
    // is touched again.
    QPointer<ThemeState> self(this);
    auto finding = artHue(thumb, artUrl_, images_);
    const std::optional<ArtHue> hue = co_await std::move(finding);
    if (!self || self->gen_ != gen)
        co_return; // a newer identity took over
    self->art_ = hue;
    self->recompute(true);
}

QColor ThemeState::tileAccent() const { return Palette::accentOf(ThemeMode::White, settings_->accent()); }

bool ThemeState::fading() const { return fade_->state() == QAbstractAnimation::Running; }

void ThemeState::recompute(bool fade) {
    const ThemeMode mode = settings_->theme();
    Palette p = Palette::of(mode, settings_->accent());
    if (settingsTint() && art_)
        p = p.art(*art_, mode);
    // Starting again would restart the 400 ms, and going on would cut the fade short.
    if (p == target_ && fading())
        return; // already on its way there
    if (fade && p != palette_) {
        // From wherever the screen is, a running fade included.
        from_ = palette_;
        // The tick handler reads both ends of the fade, so they are set before it starts.
        target_ = p;
        fade_->stop();
        fade_->start();
        return;
    }
    // Stopped first, so that no later tick overwrites the palette set here.
    fade_->stop();
    target_ = p;
    if (p == palette_)
        return;
    palette_ = p;
    emit paletteChanged();
}
