/*
 * Turns a song's stem list into mixes and tells which preset a live mix corresponds to. No active
 * preset is stored here: each candidate's mix is built and compared with the live one. ordered()
 * joins the listener's presets with the built-ins, and bar(), locked() and the current() that
 * takes settings start from it, while next() steps through bar(). Saved preferences refer to
 * presets by id, so a changed name or prefix breaks the link.
 */
#include "Playback/MixPresets.h"

#include "Core/Settings.h"

#include <QHash>
#include <algorithm>

namespace MixPresets {
namespace {

// A built-in preset over the stems it names: it applies only when the song has all of them.
MixPreset builtIn(const QString &name, const Mix &mix) {
    // The lambda keeps its own copy of the mix. Rhythm on a song with drums but no bass gives
    // none, while the empty Full Mix names nothing that could be missing and so applies to any
    // song.
    return MixPreset{name, false, [mix](const QStringList &stems) -> std::optional<Mix> {
                         for (auto it = mix.cbegin(); it != mix.cend(); ++it)
                             if (!stems.contains(it.key()))
                                 return std::nullopt;
                         return mix;
                     }};
}

StemSetting muted() { return StemSetting{StemSetting::defaultLevel, true, false}; }
StemSetting solo() { return StemSetting{StemSetting::defaultLevel, false, true}; }

// The level comparison is exact, so 0.79 already counts as an edit.
bool isDefault(const StemSetting &s) { return s.level == StemSetting::defaultLevel && !s.muted && !s.solo; }

// Skipping empty parts makes an unset preference an empty list rather than one blank id.
QStringList lines(const QString &text) { return text.split(u'\n', Qt::SkipEmptyParts); }

// Whether `preset` over `stems` is the (normalised) live mix.
bool matches(const MixPreset &preset, const QStringList &stems, const Mix &live) {
    // Only the preset's side is normalised here; the caller must pass `live` already normalised. A
    // preset that does not apply matches nothing.
    const std::optional<Mix> built = preset.build(stems);
    return built && normalized(*built) == live;
}

} // namespace

const QList<MixPreset> &all() {
    // The order matters: full() and karaoke() read positions 0 and 1, and it decides the default
    // ranking and which match comes first.
    static const QList<MixPreset> presets{
        builtIn(QStringLiteral("Full Mix"), {}),
        builtIn(QStringLiteral("Karaoke"), {{QStringLiteral("vocals"), muted()}}),
        builtIn(QStringLiteral("A Cappella"), {{QStringLiteral("vocals"), solo()}}),
        builtIn(QStringLiteral("No Drums"), {{QStringLiteral("drums"), muted()}}),
        builtIn(QStringLiteral("Rhythm"), {{QStringLiteral("drums"), solo()}, {QStringLiteral("bass"), solo()}}),
        builtIn(QStringLiteral("No Guitar"), {{QStringLiteral("guitar"), muted()}}),
        builtIn(QStringLiteral("No Bass"), {{QStringLiteral("bass"), muted()}}),
    };
    return presets;
}

const MixPreset &full() { return all()[0]; }
const MixPreset &karaoke() { return all()[1]; }

MixPreset custom(const CustomPreset &preset) {
    // The mix is copied into the lambda, so the preset does not depend on `preset` staying alive.
    return MixPreset{preset.name, true, [mix = preset.mix](const QStringList &) -> std::optional<Mix> { return mix; }};
}

Mix normalized(const Mix &mix) {
    Mix out;
    for (auto it = mix.cbegin(); it != mix.cend(); ++it)
        if (!isDefault(it.value()))
            out.insert(it.key(), it.value());
    return out;
}

QList<MixPreset> ordered(const Settings &settings) {
    QList<MixPreset> combined;
    for (const CustomPreset &c : CustomPreset::load(settings))
        combined << custom(c);
    combined << all();

    const QStringList order = lines(settings.presetOrder());
    QHash<QString, qsizetype> rankOf;
    // The first mention of a repeated id sets its rank.
    for (qsizetype i = 0; i < order.size(); ++i)
        if (!rankOf.contains(order[i]))
            rankOf.insert(order[i], i);
    // Unlisted presets get ranks from order.size() up, behind the listed ones and in their
    // combined order. With only "b:Karaoke" saved and one custom preset, Karaoke has rank 0, the
    // custom one 0 + 1 = 1 and Full Mix 1 + 1 = 2. Equal ranks fall back to the offset.
    std::vector<std::pair<qsizetype, qsizetype>> ranked; // (rank, offset)
    for (qsizetype i = 0; i < combined.size(); ++i)
        ranked.emplace_back(rankOf.value(combined[i].id(), i + order.size()), i);
    std::sort(ranked.begin(), ranked.end());
    QList<MixPreset> out;
    for (const auto &r : ranked)
        out << combined[r.second];
    return out;
}

QSet<QString> hidden(const Settings &settings) {
    QSet<QString> out;
    // Other ids are dropped, so a "c:" entry in the preference cannot hide a listener's own
    // preset.
    for (const QString &id : lines(settings.hiddenPresets()))
        if (id.startsWith(QStringLiteral("b:")))
            out.insert(id);
    return out;
}

QList<MixPreset> bar(const Settings &settings) {
    const QSet<QString> hide = hidden(settings);
    QList<MixPreset> out = ordered(settings);
    out.removeIf([&](const MixPreset &p) { return hide.contains(p.id()); });
    return out;
}

// Searches hidden presets too, so a mix can still be named after one that the bar leaves out.
std::optional<MixPreset> current(const Settings &settings, const QStringList &stems, const Mix &mix) {
    const Mix live = normalized(mix);
    for (const MixPreset &p : ordered(settings))
        if (matches(p, stems, live))
            return p;
    return std::nullopt;
}

std::optional<MixPreset> current(const QStringList &stems, const Mix &mix) {
    const Mix live = normalized(mix);
    for (const MixPreset &p : all())
        if (matches(p, stems, live))
            return p;
    return std::nullopt;
}

MixPreset next(const Settings &settings, const QStringList &stems, const Mix &mix) {
    QList<MixPreset> applicable = bar(settings);
    // Presets that do not fit the song go first, so the step below cannot land on one. With three
    // left and the live mix at index 2, (2 + 1) % 3 returns to index 0.
    applicable.removeIf([&](const MixPreset &p) { return !p.build(stems); });
    if (applicable.isEmpty())
        return full();
    const Mix live = normalized(mix);
    for (qsizetype i = 0; i < applicable.size(); ++i)
        if (matches(applicable[i], stems, live))
            return applicable[(i + 1) % applicable.size()];
    return applicable.first();
}

std::optional<MixPreset> locked(const Settings &settings) {
    const QString id = settings.lockedPreset();
    if (id.isEmpty())
        return std::nullopt;
    // A hidden preset can still be the locked one; an id that no longer belongs to a preset gives
    // none.
    for (const MixPreset &p : ordered(settings))
        if (p.id() == id)
            return p;
    return std::nullopt;
}

void setOrder(Settings &settings, const QList<MixPreset> &presets) {
    QStringList ids;
    for (const MixPreset &p : presets)
        ids << p.id();
    settings.setPresetOrder(ids.join(u'\n'));
}

// Follows the solo and mute rules of MixRules::gains() for the vocals alone. Solo on a stem the
// song lacks is ignored: with drums solo the vocals are silent only if the song has drums. A song
// without a vocals stem gives false.
bool vocalsSilent(const QStringList &stems, const Mix &mix) {
    const QString vocalsName = QStringLiteral("vocals");
    if (!stems.contains(vocalsName))
        return false;
    const StemSetting vocals = mix.value(vocalsName, StemSetting{});
    const bool anySolo = std::any_of(stems.begin(), stems.end(), [&](const QString &s) {
        const auto it = mix.constFind(s);
        return it != mix.cend() && it->solo;
    });
    if (anySolo)
        return !vocals.solo || vocals.muted || vocals.level <= 0;
    return vocals.muted || vocals.level <= 0;
}

// Only the shown text changes; the id keeps the stored name, so saved order, hiding and lock still
// match.
QString displayName(const MixPreset &preset, const Settings &settings) {
    if (!preset.custom && preset.name == u"A Cappella" && settings.acapella())
        return QStringLiteral("Acapella");
    return preset.name;
}

} // namespace MixPresets
