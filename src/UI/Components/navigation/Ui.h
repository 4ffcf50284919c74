#pragma once
// Where the listener is: the selected tab, each tab's path of routes, the now-playing cover, the two
// panes, the deck and what is known of a folding device. Every field is silent on an equal write.
// GUI thread.
#include "Core/Tab.h"
#include "UI/Components/navigation/DeckPage.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/overlays/Overlays.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Delays;
class Log;
class Orientation;
class PlayerPort;
class Settings;

class Ui : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per window, made by the root model")
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(bool nowPlayingOpen READ nowPlayingOpen WRITE setNowPlayingOpen NOTIFY nowPlayingOpenChanged)
    Q_PROPERTY(bool split READ split NOTIFY splitChanged)
    Q_PROPERTY(bool unfolded READ unfolded NOTIFY unfoldedChanged)
    Q_PROPERTY(bool deck READ deck WRITE setDeck NOTIFY deckChanged)
    Q_PROPERTY(int deckPage READ deckPage NOTIFY deckPageChanged)
    Q_PROPERTY(Overlays *overlays READ overlays CONSTANT)
    Q_PROPERTY(int playlistEdits READ playlistEdits WRITE setPlaylistEdits NOTIFY playlistEditsChanged)
    Q_PROPERTY(bool away READ away WRITE setAway NOTIFY awayChanged)
    Q_PROPERTY(QVariantList tabs READ tabsForQml NOTIFY tabsChanged)
    Q_PROPERTY(bool hasDeckTab READ hasDeckTab NOTIFY hasDeckTabChanged)
    Q_PROPERTY(bool folded READ folded NOTIFY foldedChanged)
public:
    static constexpr int lockDelayMs = 450;
    static constexpr int foldedOpenDelayMs = 180;
    static constexpr double duoInset = 20.0;
    static constexpr int lockRetries = 6;

    // Takes ownership of `overlays`; `settings` holds "tabLayout" and "duoSeen"; `log` gets the
    // "orient" lines (the program's log when null).
    Ui(Overlays *overlays, Settings *settings, PlayerPort *player, Orientation *orientation, Delays &delays,
       Log *log = nullptr, QObject *parent = nullptr);

    Tab::Value tabValue() const { return tab_; }
    int tab() const { return tab_; }
    bool nowPlayingOpen() const { return nowPlayingOpen_; }
    bool split() const { return split_; }
    bool unfolded() const { return unfolded_; }
    bool deck() const { return deck_; }
    DeckPage::Value deckPageValue() const { return deckPage_; }
    int deckPage() const { return deckPage_; }
    Overlays *overlays() const { return overlays_; }
    int playlistEdits() const { return playlistEdits_; }
    bool away() const { return away_; }
    bool duo() const { return duo_; }

    // Every assignment, an equal one too, moves the overlays to level 1 (open) or 0 (closed).
    void setNowPlayingOpen(bool open);
    void setDeck(bool on);
    void setPlaylistEdits(int n);
    void setAway(bool on);

    // Navigation.
    Q_INVOKABLE void push(const Route &route);
    Q_INVOKABLE void pop();
    // Takes the last `route` out of `tab`'s path, whichever tab is selected (a page closing itself).
    void removeRoute(Tab::Value tab, const Route &route);
    QList<Route> path(Tab::Value tab) const { return paths_.value(tab); }
    void setPath(Tab::Value tab, const QList<Route> &routes);
    Q_INVOKABLE QVariantList pathOf(int tab) const;
    Q_INVOKABLE int depth(int tab) const { return int(paths_.value(Tab::Value(tab)).size()); }
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void showInSettings(const Route &route);
    Q_INVOKABLE void showInLibrary(const Route &route);
    Q_INVOKABLE void setPathOf(int tab, const QVariantList &routes);
    // For QML: a route from its kind and texts, and route identity.
    Q_INVOKABLE static Route route(int kind, const QStringList &texts) {
        return Route::fromTexts(Route::Kind(kind), texts);
    }
    Q_INVOKABLE static bool sameRoute(const QVariant &a, const QVariant &b);
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void ensureValidTab();
    QList<Tab::Value> tabs() const { return tabs_; }
    QVariantList tabsForQml() const;
    bool hasDeckTab() const { return hasDeckTab_; }
    Tab::Value home() const;

    // Now playing and layout.
    Q_INVOKABLE void openNowPlaying();
    void showDeck(std::optional<DeckPage::Value> page = std::nullopt);
    Q_INVOKABLE void showDeckPage(int page) { showDeck(DeckPage::Value(page)); }
    bool folded() const { return folded_; }
    Q_INVOKABLE void sawInsets(double trailing, bool upright);
    Q_INVOKABLE void setSplit(bool on);
    Q_INVOKABLE void setUnfolded(bool on);
    Q_INVOKABLE void resumed();

signals:
    void tabChanged();
    void nowPlayingOpenChanged();
    void splitChanged();
    void unfoldedChanged();
    void deckChanged();
    void deckPageChanged();
    void playlistEditsChanged();
    void awayChanged();
    void tabsChanged();
    void hasDeckTabChanged();
    void foldedChanged();
    void pathChanged(int tab);
    // The window became active again: from the background (shown or restored), or only from another
    // window's focus.
    void sceneActivated(bool fromBackground);

private:
    void setTab(Tab::Value tab);
    void setDeckPage(DeckPage::Value page);
    void refresh(); // derived values: hasDeckTab, tabs, folded
    void lockOrientation();
    void showPlayingFolded();
    int wantedMask() const;
    void writeLog(const QString &text);

    Overlays *overlays_; // a child: lives as long as this
    Settings *settings_;
    PlayerPort *player_;
    Orientation *orientation_;
    Delays &delays_;
    Log *log_;

    Tab::Value tab_ = Tab::Library;
    QHash<Tab::Value, QList<Route>> paths_;
    bool nowPlayingOpen_ = false;
    bool split_ = false;
    bool unfolded_ = false;
    bool deck_ = true;
    DeckPage::Value deckPage_ = DeckPage::Stems;
    int playlistEdits_ = 0;
    bool duo_ = false;
    quint64 lockGen_ = 0;
    bool away_ = false;

    bool hasDeckTab_ = false;
    bool folded_ = false;
    QList<Tab::Value> tabs_;
};
