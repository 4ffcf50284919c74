/*
 * Drives the car display. connectCar attaches a controller, wires the shared now-playing screen to
 * the player and builds the tab bar; disconnectCar takes that wiring down, apart from the
 * home-change hook. Rows flow from CarLibrary through load, sections and listItem into list
 * templates, and a tap leads either to push, for another list, or to pick, which resolves the id
 * and plays it. Work that waits runs in coroutines that hold the scene weakly and check it again
 * after each wait. ic_ is null while no car is connected.
 */
#include "System/CarScene.h"

#include "Core/AppError.h"
#include "Core/Delays.h"
#include "Core/NotSignedIn.h"
#include "System/CarAlertTemplate.h"
#include "System/CarTabBarTemplate.h"
#include "System/PlayerForCar.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace {

// Counts a running task for as long as it lives.
struct Running {
    // The counter is shared because a task can outlive the scene that started it. The destructor
    // lowers it on every way out, a thrown exception included.
    explicit Running(std::shared_ptr<int> n) : n_(std::move(n)) { ++*n_; }
    ~Running() { --*n_; }
    std::shared_ptr<int> n_;
};

const QString downloadsTab = QStringLiteral("tab:downloads");

QString tabImage(const QString &id) {
    if (id == u"tab:playlists")
        return QStringLiteral("music.note.list");
    if (id == u"tab:albums")
        return QStringLiteral("square.stack");
    if (id == u"tab:artists")
        return QStringLiteral("music.mic");
    return QStringLiteral("arrow.down.circle");
}

} // namespace

// player, reach and library are used without a null check and must be set; setCar, onHomeChange
// and lastHome may be empty.
CarScene::CarScene(Deps deps, QObject *parent) : QObject(parent), d_(std::move(deps)) {
    if (!d_.delays)
        d_.delays = &Delays::real();
}

CarScene::~CarScene() {
    // The shared now-playing screen keeps raw observer pointers, so a scene that dies while
    // connected must remove itself first.
    if (ic_)
        disconnectCar();
}

void CarScene::connectCar(CarInterfaceController *ic) {
    ic_ = ic;
    if (d_.setCar)
        d_.setCar(true);
    auto &np = CarNowPlayingTemplate::shared();
    np.setUpNextEnabled(true);
    np.setAlbumArtistEnabled(false);
    np.addObserver(this);
    // The closures below are stored in objects that can outlive the scene, so they hold a QPointer
    // and do nothing once it is null.
    QPointer<CarScene> weak(this);
    np.setTransport(
        [weak] {
            if (weak)
                weak->d_.player->togglePlay();
        },
        [weak](bool forward) {
            if (weak)
                weak->d_.player->skip(forward);
        });
    np.setPosition([weak]() -> qint64 { return weak ? weak->d_.player->positionMs() : 0; });
    listenerId_ = d_.player->addListener([weak] {
        if (weak)
            weak->updateNowPlaying();
    });
    messageId_ = d_.player->addMessageListener([weak](const QString &text) {
        if (weak)
            weak->alert(text);
    });
    updateNowPlaying();
    // Kept for the scene's life: a rebuild while disconnected shows nothing.
    if (d_.onHomeChange && !homeHooked_) {
        homeHooked_ = true;
        d_.onHomeChange([weak] {
            if (weak)
                weak->reloadRoot(false);
        });
    }
    emit connectedChanged();
    reloadRoot(true);
}

void CarScene::disconnectCar() {
    if (listenerId_) {
        d_.player->removeListener(*listenerId_);
        d_.player->removeMessageListener(*listenerId_);
        listenerId_.reset();
    }
    if (messageId_) {
        d_.player->removeListener(*messageId_);
        d_.player->removeMessageListener(*messageId_);
        messageId_.reset();
    }
    CarNowPlayingTemplate::shared().removeObserver(this);
    CarNowPlayingTemplate::shared().setTransport({}, {});
    CarNowPlayingTemplate::shared().setPosition({});
    // Tasks still waiting see the null afterwards: reloadRoot stops, and pick still plays but
    // pushes no screen.
    ic_ = nullptr;
    if (d_.setCar)
        d_.setCar(false);
    emit connectedChanged();
}

// Rebuilds the tab bar if home or away has changed since the last build, or in any case when
// forced. With lastHome_ true, an unforced call that finds the servers answering does nothing.
void CarScene::reloadRoot(bool force) {
    // Values come in as parameters, which are copied into the coroutine's frame. Captures would
    // live in this temporary lambda, which is gone once the call returns. load and pick do the
    // same.
    [](QPointer<CarScene> self, bool force, std::shared_ptr<int> n) -> QCoro::Task<> {
        const Running running(std::move(n));
        const bool home = co_await self->d_.reach();
        if (!self)
            co_return;
        if (!force && self->lastHome_ && *self->lastHome_ == home)
            co_return;
        if (!self->ic_)
            co_return;
        // Stored before the tabs are fetched, so an unforced call with the same answer during that
        // wait builds no second bar.
        self->lastHome_ = home;
        const QList<CarLibrary::Tab> tabs = co_await self->d_.library->tabs();
        if (!self || !self->ic_)
            co_return;
        // With 7 tabs and a limit of 5, tabIds_ gets 7 ids while 5 lists are made.
        self->tabIds_.clear();
        for (const auto &[id, title] : tabs)
            self->tabIds_ << id;
        QList<CarListTemplate *> templates;
        for (const auto &[id, title] : tabs.mid(0, self->d_.limits.tabs)) {
            auto *t = new CarListTemplate(title, id, tabImage(id));
            self->load(t, id);
            templates << t;
        }
        ++self->rootBuilds_;
        self->ic_->setRoot(new CarTabBarTemplate(templates), false);
    }(QPointer<CarScene>(this), force, pending_);
}

// Shows a waiting text until the library answers, then the rows, a text for an empty result or the
// reason of a failure. The list may be gone by then, so it too is held by QPointer.
void CarScene::load(CarListTemplate *t, const QString &id) {
    t->setEmpty({QStringLiteral("Loading…")}, {});
    [](QPointer<CarScene> self, QPointer<CarListTemplate> t, QString id, std::shared_ptr<int> n) -> QCoro::Task<> {
        const Running running(std::move(n));
        std::optional<QString> failure;
        std::optional<QList<CarItem>> rows;
        try {
            rows = co_await self->d_.library->children(id);
        } catch (const NotSignedIn &) {
            failure = QStringLiteral("Sign in to Plex on your phone");
        } catch (const std::exception &) {
            // Without a lastHome hook the listener is taken to be at home.
            const bool home = self && self->d_.lastHome ? self->d_.lastHome() : true;
            failure = home ? QStringLiteral("Couldn't reach Plex")
                           : QStringLiteral("Not downloaded \u2013 connect to home Wi-Fi");
        }
        if (!self || !t)
            co_return;
        if (failure) {
            t->setEmpty({*failure}, {});
            t->setSections({});
            co_return;
        }
        if (id == downloadsTab)
            t->setEmpty({QStringLiteral("No downloads yet")},
                        {QStringLiteral("Download music on your phone to play it anywhere")});
        else
            t->setEmpty({QStringLiteral("Nothing here")}, {});
        t->setSections(self->sections(rows.value_or(QList<CarItem>{})));
    }(QPointer<CarScene>(this), QPointer<CarListTemplate>(t), id, pending_);
}

// Without a car nobody takes the list, so it is deleted here; a load still waiting then finds its
// QPointer null and stops.
void CarScene::push(const QString &id, const QString &title) {
    auto *t = new CarListTemplate(title, id);
    load(t, id);
    if (ic_)
        ic_->push(t, true);
    else
        t->deleteLater();
}

// A section starts whenever the group differs from the row before, so rows of one group must
// arrive together: A, A, B, A give three sections headed A, B, A. Both limits cut the tail: with
// 500 items, row 501 and later are dropped.
QList<CarListSection> CarScene::sections(const QList<CarItem> &rows) {
    QList<CarListSection> out;
    std::optional<QString> group;
    int taken = 0;
    for (const CarItem &row : rows) {
        if (taken >= d_.limits.items)
            break;
        // A first row without a group equals the initial group, so the isEmpty test is what keeps
        // it from joining a section that doesn't exist yet.
        const bool joins = !out.isEmpty() && group == row.group;
        if (!joins) {
            if (out.size() >= d_.limits.sections)
                break; // rows of sections past the limit are never shown
            out.append(CarListSection{row.group.value_or(QString()), {}});
            group = row.group;
        }
        out.last().items.append(listItem(row));
        ++taken;
    }
    return out;
}

CarListItem *CarScene::listItem(const CarItem &row) {
    auto *item = new CarListItem(row.title, row.subtitle.value_or(QString()));
    switch (row.art.kind) {
    case CarItem::Art::Kind::letter:
        item->setImage(QStringLiteral("tile:") + tileKey(row.art.text));
        break;
    case CarItem::Art::Kind::shuffle:
        item->setImage(QStringLiteral("symbol:shuffle"));
        break;
    case CarItem::Art::Kind::thumb:
        // The window draws thumbs through the artwork loader (its memory cache first, then a load).
        item->setImage(QStringLiteral("thumb:") + row.art.text);
        break;
    case CarItem::Art::Kind::none:
        break;
    }
    if (row.downloaded)
        item->setAccessory(QStringLiteral("arrow.down.circle.fill"));
    item->setDisclosure(!row.playable);
    // The mark is fixed when the row is made and doesn't follow the player until the list is
    // rebuilt. The bounds test covers index -1 and an empty queue.
    if (row.trackKey) {
        const QList<QueueItem> q = d_.player->queue();
        const int i = d_.player->index();
        item->setPlaying(i >= 0 && i < q.size() && q[i].track.ratingKey == *row.trackKey);
    }
    QPointer<CarScene> weak(this);
    // Each path must call the completion: a row that opens a list does so at once, a playable one
    // leaves it to pick.
    item->setHandler([weak, row](std::function<void()> completion) {
        if (!weak) {
            completion();
            return;
        }
        if (!row.playable) {
            weak->push(row.id, row.title);
            completion();
            return;
        }
        weak->pick(row.id, std::move(completion));
    });
    return item;
}

// The completion runs on each path, also when the scene has gone or the library throws, since the
// tapped row waits for it.
void CarScene::pick(const QString &id, std::function<void()> completion) {
    [](QPointer<CarScene> self, QString id, std::function<void()> completion, std::shared_ptr<int> n) -> QCoro::Task<> {
        const Running running(std::move(n));
        QString message;
        try {
            const std::optional<Resolved> found = co_await self->d_.library->resolve(id);
            if (!self) {
                completion();
                co_return;
            }
            if (found) {
                self->d_.player->playTracks(found->tracks, found->start, found->shuffle);
                auto &np = CarNowPlayingTemplate::shared();
                // The now-playing screen is a single shared object, so it isn't pushed when it is
                // already on top.
                if (self->ic_ && self->ic_->top() != &np)
                    self->ic_->push(&np, true);
            } else {
                message = QStringLiteral("That isn't available offline");
            }
        } catch (const std::exception &e) {
            message = CarLibrary::failureText(e);
        }
        if (self && !message.isEmpty())
            self->d_.player->report(message);
        completion();
    }(QPointer<CarScene>(this), id, std::move(completion), pending_);
}

// Rebuilds the whole screen from the player's present state, at connection and on each notice from
// the player. The button actions change only the player, not the buttons.
void CarScene::updateNowPlaying() {
    QPointer<CarScene> weak(this);
    QList<CarNowPlayingButton> buttons;
    const QStringList stems = d_.player->stemNames();
    const bool stemsOn = d_.player->playsStems();
    if (stemsOn && stems.contains(QStringLiteral("vocals")))
        buttons << CarNowPlayingButton{
            CarNowPlayingButton::Kind::image,
            d_.player->vocalsSilent() ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill"), false, [weak] {
                if (weak)
                    weak->d_.player->toggleVocals();
            }};
    if (stemsOn && stems.size() > 1)
        buttons << CarNowPlayingButton{CarNowPlayingButton::Kind::image, QStringLiteral("slider.vertical.3"), false,
                                       [weak] {
                                           if (!weak)
                                               return;
                                           // Read before cycleMix; afterwards it would name the
                                           // mix that follows the one just chosen.
                                           const QString name = weak->d_.player->nextMixName();
                                           weak->d_.player->cycleMix();
                                           weak->alert(name);
                                       }};
    buttons << CarNowPlayingButton{CarNowPlayingButton::Kind::shuffle, {}, d_.player->shuffle(), [weak] {
                                       if (weak)
                                           weak->d_.player->toggleShuffle();
                                   }};
    buttons << CarNowPlayingButton{CarNowPlayingButton::Kind::repeat, {}, d_.player->repeatOn(), [weak] {
                                       if (weak)
                                           weak->d_.player->cycleRepeat();
                                   }};
    auto &np = CarNowPlayingTemplate::shared();
    np.updateButtons(buttons);
    const QList<QueueItem> q = d_.player->queue();
    const int i = d_.player->index();
    if (i >= 0 && i < q.size())
        np.setSong(q[i].track.title, q[i].track.artist, q[i].track.thumb.value_or(QString()), d_.player->durationMs());
    else
        np.setSong({}, {});
    np.setUpNextEnabled(q.size() > 1);
    np.setPlaying(d_.player->playing());
}

void CarScene::upNextTapped() { showQueue(); }

// Lists the queue as it stands now, from the current song on: with 10 songs and index 3 it shows 3
// to 9, the first marked as playing. With index -1 it starts at 0 and marks none.
void CarScene::showQueue() {
    const QList<QueueItem> q = d_.player->queue();
    const int index = d_.player->index();
    const int from = index < 0 ? 0 : index;
    CarListSection section;
    QPointer<CarScene> weak(this);
    for (int i = from; i < q.size() && section.items.size() < d_.limits.items; ++i) {
        auto *item = new CarListItem(q[i].track.title, q[i].track.artist);
        item->setPlaying(i == index);
        if (q[i].track.thumb)
            item->setImage(QStringLiteral("thumb:") + *q[i].track.thumb);
        // By uid, not position: a queue changed since the list was made plays the same song or nothing.
        const qint64 uid = q[i].uid;
        item->setHandler([weak, uid](std::function<void()> completion) {
            if (weak) {
                weak->d_.player->playItem(uid);
                if (weak->ic_)
                    weak->ic_->pop(true);
            }
            completion();
        });
        section.items << item;
    }
    auto *t = new CarListTemplate(QStringLiteral("Up Next"), QString());
    t->setSections({section});
    if (ic_)
        ic_->push(t, true);
    else
        t->deleteLater();
}

void CarScene::alert(const QString &text) {
    if (!ic_)
        return;
    const quint64 seq = ++alertSeq_; // cancels the pending dismissal of an earlier alert
    QPointer<CarScene> weak(this);
    auto show = [weak, text, seq] {
        if (!weak || !weak->ic_)
            return;
        QPointer<CarInterfaceController> ic = weak->ic_;
        auto *a = new CarAlertTemplate({text}, QStringLiteral("OK"), [ic] {
            if (ic)
                ic->dismiss(true);
        });
        weak->ic_->present(a, true);
        QPointer<CarTemplate> shown(a);
        weak->d_.delays->after(alertMs, weak, [weak, seq, shown] {
            // If the timer of alert 1 fires after alert 2 has come, alertSeq_ is 2 and the newer
            // alert stays. The test against presented() covers one already closed by its button.
            if (!weak || weak->alertSeq_ != seq || !weak->ic_ || !shown || weak->ic_->presented() != shown)
                return;
            weak->ic_->dismiss(true);
        });
    };
    // Whatever is already presented goes first, without animation, and the new alert follows from
    // the completion of that dismissal.
    if (ic_->presented())
        ic_->dismiss(false, show);
    else
        show();
}

QString CarScene::tileKey(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("#");
    // The first character whole, also beyond the basic plane.
    const qsizetype n = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(n).toUpper();
}

// The cache is keyed by letter and scale, so "beatles" and "Bach" at dpr 2 share the entry B@2.
// Entries stay for the life of the process, and the map has no lock, so calls must come from one
// thread.
QImage CarScene::letterTile(const QString &text, qreal dpr) {
    static QHash<QString, QImage> tiles;
    const QString key = tileKey(text) + u'@' + QString::number(dpr);
    if (auto it = tiles.constFind(key); it != tiles.cend())
        return *it;
    // The side is in pixels, while the device pixel ratio lets the drawing below count in points.
    // At least 1, since a zero size would give a null image.
    const int side = qMax(1, qRound(tilePoints * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor::fromRgbF(44 / 255.0, 44 / 255.0, 46 / 255.0));
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setBold(true);
    font.setPixelSize(qRound(tilePoints * 0.55));
    p.setFont(font);
    p.setPen(Qt::white);
    const QString letter = tileKey(text);
    // The bounds are relative to the baseline origin, with top negative above it. In a tile of,
    // say, 60, left 1, top -30, width 20 and height 30 put the origin at x 20 - 1 = 19 and y 15 +
    // 30 = 45, so the ink spans 20 to 40 across and 15 to 45 down.
    const QRectF bounds = QFontMetricsF(font).tightBoundingRect(letter);
    p.drawText(
        QPointF((tilePoints - bounds.width()) / 2 - bounds.left(), (tilePoints - bounds.height()) / 2 - bounds.top()),
        letter);
    p.end();
    tiles.insert(key, image);
    return image;
}
