/*
 * Holds at most one request of each kind and swaps it as callers ask, users answer or timers fire.
 * Sheets, alerts and the photo picker go through present, which clears a visible action sheet,
 * confirmation or prompt and delays the newcomer; toasts bypass it and expire by a generation
 * counter. Each request carries a fresh id, which the answer methods compare after running a
 * callback to see whether their own request is still up. A picked photo is decoded in a coroutine
 * and ends as a crop request or a warning toast.
 */
#include "UI/Components/overlays/Overlays.h"
#include "Core/Assign.h"
#include "Core/Delays.h"
#include "Core/ImageReading.h"
#include "Core/ShortText.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {
const QString kPhotoFailed = QStringLiteral("Couldn't load that photo");

// Decoded on a pool thread; EXIF rotation applied like the photo app shows it. A camera's photo is read
// scaled down to what the cropper can show: at full size it may pass the decode limit.
constexpr int photoMaxSide = 4096;
QImage readPhoto(const QString &path) { return ImageReading::readFitting(path, photoMaxSide); }
} // namespace

Overlays::Overlays(Delays &delays, QObject *parent) : QObject(parent), delays_(delays), actionItems_(this) {}

// Counts boundaries after position 0 until the finder returns -1: "ab" gives 1, 2, then -1, so 2.
// An empty text gives 0.
int Overlays::graphemes(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString Overlays::imageFilter() {
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QUrl Overlays::photoFolder() {
    // This path can be empty or name a folder that does not exist, hence the isDir test before it
    // is used.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QUrl::fromLocalFile(QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
}

// The limit itself is still short: 40 characters hold for 1400 ms, 41 for 2800 ms.
int Overlays::holdMs(const QString &text) { return graphemes(text) > shortTextMax ? longHoldMs : shortHoldMs; }

void Overlays::hud(const QString &whole, const QString &icon) {
    const quint64 gen = ++hudGen_; // an older toast's timer can no longer clear this one
    // The clipped text is both what shows and what sets the hold time.
    const QString text = ShortText::clip(whole, toastTextMax);
    hud_ = OverlayHud{QUuid::createUuid(), text, icon};
    emit hudChanged();
    delays_.after(holdMs(text), this, [this, gen] {
        if (gen == hudGen_)
            clearHud();
    });
}

void Overlays::clearHud() {
    if (!hud_.active())
        return;
    hud_ = {};
    emit hudChanged();
}

// Only an action sheet, confirmation or prompt makes a newcomer wait. The playlist sheet and photo
// picker also come through here and wait for those three, but do not hold up a later request
// themselves.
void Overlays::present(std::function<void()> set) {
    if (!showing()) {
        set();
        return;
    }
    dismissActions();
    dismissConfirm();
    dismissPrompt();
    // A count rather than a flag, because delayed requests can overlap: pending turns true with
    // the first and false only after the last has run.
    if (waiting_++ == 0)
        emit pendingChanged();
    delays_.after(replaceDelayMs, this, [this, set = std::move(set)] {
        set();
        if (--waiting_ == 0)
            emit pendingChanged();
    });
}

void Overlays::actions(const QString &title, QList<SheetAction> items) {
    present([this, title, items = std::move(items)] {
        actions_ = OverlayActions{QUuid::createUuid(), title, items};
        // The entries are kept twice: actions_ holds the callbacks chooseAction runs, the model
        // feeds the rows. Both are filled before the signal, so a listener sees them agree.
        actionItems_.setItems(items);
        emit actionsChanged();
    });
}

void Overlays::confirm(const QString &title, const std::optional<QString> &message, const QString &button,
                       bool destructive, std::function<void()> run) {
    present([this, title, message, button, destructive, run = std::move(run)] {
        confirm_ = OverlayConfirm{QUuid::createUuid(), title, message, button, destructive, run};
        emit confirmChanged();
    });
}

void Overlays::prompt(const QString &title, const std::optional<QString> &message, const QString &initial,
                      const QString &button, const QString &placeholder, std::function<void(const QString &)> run) {
    present([this, title, message, initial, button, placeholder, run = std::move(run)] {
        prompt_ = OverlayPrompt{QUuid::createUuid(), title, message, initial, button, placeholder, run};
        emit promptChanged();
    });
}

void Overlays::addToPlaylist(QList<Track> tracks, const QString &title, const std::optional<QString> &skip) {
    present([this, tracks = std::move(tracks), title, skip] {
        addToPlaylist_ = OverlayAddToPlaylist{QUuid::createUuid(), tracks, title, skip};
        emit addToPlaylistChanged();
    });
}

void Overlays::pickPhoto(std::function<void(const QByteArray &)> run) {
    present([this, run = std::move(run)] {
        // Stored before the picker shows, since photoChosen ignores a choice when no callback is
        // set.
        photoPick_ = run;
        setPhotoShown(true);
    });
}

void Overlays::setLevel(int level) { assign(this, level_, level, &Overlays::levelChanged); }

void Overlays::setPhotoShown(bool shown) { assign(this, photoShown_, shown, &Overlays::photoShownChanged); }

// Clears without running any entry. The early return keeps a repeated dismissal silent, so present
// can call this whether or not a sheet is up.
void Overlays::dismissActions() {
    if (!actions_.active())
        return;
    actions_ = {};
    actionItems_.setItems({});
    emit actionsChanged();
}

void Overlays::dismissConfirm() {
    if (!confirm_.active())
        return;
    confirm_ = {};
    emit confirmChanged();
}

void Overlays::dismissPrompt() {
    if (!prompt_.active())
        return;
    prompt_ = {};
    emit promptChanged();
}

void Overlays::dismissAddToPlaylist() {
    if (!addToPlaylist_.active())
        return;
    addToPlaylist_ = {};
    emit addToPlaylistChanged();
}

void Overlays::chooseAction(int row) {
    if (!actions_.active() || row < 0 || row >= actions_.items.size())
        return;
    // The id and callback are copied first because the callback may ask for another sheet, and
    // present then clears actions_ while the entry is still running.
    const QUuid sheet = actions_.id;
    const std::function<void()> run = actions_.items[row].run;
    // The entry runs while its sheet is still up, so a sheet it asks for follows 450 ms later.
    if (run)
        run();
    // The ids differ if the callback already caused this sheet to be cleared or replaced;
    // dismissing then could take down a sheet that is not this one.
    if (actions_.id == sheet)
        dismissActions();
}

void Overlays::acceptConfirm() {
    if (!confirm_.active())
        return;
    // Copied for the same reason as in chooseAction: the callback may replace confirm_ while it
    // runs.
    const QUuid alert = confirm_.id;
    const std::function<void()> run = confirm_.run;
    if (run)
        run();
    if (confirm_.id == alert)
        dismissConfirm();
}

// Narrows from both ends without copying the text. For " a " from stops at 1 and to at 2, so true;
// for two blanks from reaches 2 and meets to, so false.
bool Overlays::promptAcceptable(const QString &text) {
    qsizetype from = 0, to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return to > from;
}

void Overlays::acceptPrompt(const QString &text) {
    if (!prompt_.active())
        return;
    const QUuid alert = prompt_.id;
    const std::function<void(const QString &)> run = prompt_.run;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && run)
        run(trimmed);
    if (prompt_.id == alert)
        dismissPrompt();
}

void Overlays::photoChosen(const QUrl &url) {
    if (!photoPick_)
        return;
    // Taking the callback out disarms the pick, so a second choice for the same request does
    // nothing.
    std::function<void(const QByteArray &)> run = std::exchange(photoPick_, nullptr);
    // A URL that is not a local file leaves the path empty, which skips the read and ends in the
    // same toast as an unreadable photo.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // Everything needed after the wait is a parameter, copied into the coroutine's frame; captures
    // would die with the temporary lambda at the first suspension.
    [](QPointer<Overlays> self, QString path, std::function<void(const QByteArray &)> run) -> QCoro::Task<> {
        QImage image;
        if (!path.isEmpty()) {
            QFuture<QImage> reading = QtConcurrent::run(readPhoto, path);
            image = co_await reading;
        }
        // The presenter may have been destroyed while the photo was being decoded; the QPointer is
        // then null.
        if (!self)
            co_return;
        if (image.isNull()) {
            self->hud(kPhotoFailed, kWarning);
            co_return;
        }
        self->setCrop(OverlayCrop{QUuid::createUuid(), image, run});
    }(QPointer<Overlays>(this), path, std::move(run));
}

void Overlays::setCrop(const OverlayCrop &crop) {
    // Identity is the id alone: setting the same request again, or clearing when none is up, emits
    // nothing.
    if (crop_.id == crop.id)
        return;
    crop_ = crop;
    emit cropChanged();
}

void Overlays::cropFinished(const std::optional<QByteArray> &jpeg) {
    // Copied out before the clearing below wipes it. Running it last lets the callback set a new
    // crop request without having it cleared here.
    const std::function<void(const QByteArray &)> run = crop_.run;
    setCrop({});
    if (jpeg && run)
        run(*jpeg);
}
