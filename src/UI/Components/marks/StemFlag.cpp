/*
 * Turns coverage facts into the badge's text and keeps it current: a new key, a switch between
 * album and artist, or a coverage change leads to refresh(), which signals just when the text
 * differs. Without an installed App or without facts the text stays empty.
 */
#include "UI/Components/marks/StemFlag.h"
#include "Core/Assign.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/LibraryFacts.h"

StemFlag::StemFlag(QObject *parent) : StemFlag(App::instance() ? App::instance()->facts() : nullptr, parent) {}

StemFlag::StemFlag(LibraryFacts *facts, QObject *parent) : QObject(parent), facts_(facts) {
    if (facts_)
        connect(facts_, &LibraryFacts::coverageChanged, this, &StemFlag::refresh);
}

QString StemFlag::text(bool ready, std::optional<Coverage> cov) {
    if (!ready || !cov)
        return {};
    // A total of 0 meets neither test and shows nothing; 0 of 12 passes this one.
    if (cov->total >= 1 && cov->withStems == 0)
        return QStringLiteral("NO STEMS");
    if (cov->withStems >= 1 && cov->withStems < cov->total)
        return QStringLiteral("%1/%2 STEMS").arg(cov->withStems).arg(cov->total);
    return {};
}

void StemFlag::setKey(const QString &key) {
    if (!assign(this, key_, key, &StemFlag::keyChanged))
        return;
    refresh();
}

void StemFlag::setArtist(bool on) {
    if (!assign(this, artist_, on, &StemFlag::keyChanged))
        return;
    refresh();
}

void StemFlag::refresh() {
    QString t;
    if (facts_ && !key_.isEmpty())
        t = text(facts_->coverageReady(), artist_ ? facts_->artistCoverage(key_) : facts_->albumCoverage(key_));
    if (t != text_) {
        text_ = t;
        emit textChanged();
    }
}
