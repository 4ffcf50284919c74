/*
 * Picks the text by source: none for None, the stem count and format for Stems, the upper-cased
 * codec, if known, for Original.
 */
#include "Playback/QualityBadge.h"
#include "Stems/StemServer.h"

std::optional<QString> QualityBadge::of(SourceKind source, int stemCount, StemQuality wanted, StemQuality effective,
                                        const std::optional<QString> &codec) {
    switch (source) {
    case SourceKind::None:
        return std::nullopt;
    case SourceKind::Stems: {
        // `effective` can overrule the wanted rate: 5 stems wanted at 160 but effectively Lossless
        // read "5 STEMS · FLAC".
        const auto rate = StemServer::bitRate(wanted);
        const QString kind =
            effective == StemQuality::Lossless || !rate ? QStringLiteral("FLAC") : QStringLiteral("OPUS %1").arg(*rate);
        return QStringLiteral("%1 STEMS · %2").arg(stemCount).arg(kind);
    }
    case SourceKind::Original:
        if (codec && !codec->isEmpty())
            return QStringLiteral("ORIGINAL · ") + codec->toUpper();
        return QStringLiteral("ORIGINAL");
    }
    return std::nullopt;
}
