#pragma once
// The Plex account page: browser sign-in with a strong PIN, the account's servers synced into the
// store, and one switch per music library of every signed-in server. Rows are the library sections,
// grouped by server id. A page that closes (the model goes away, or `close`) sends and writes nothing
// more. GUI thread.
#include "Core/TaskGroup.h"
#include "Plex/MusicSection.h"
#include "UI/Components/lists/RowsModel.h"
#include "UI/Settings/SettingsDeps.h"

#include <QColor>
#include <QHash>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <optional>

struct MediaServer;

struct LibraryRow {
    enum Shape { Loading, Empty, Library };
    QString serverId;
    QString header; // headerFor(label)
    QColor color;
    Shape shape = Loading;
    QString key;
    QString title;
    bool on = false;
    bool opens = false; // the first row of its server

    static bool sameItem(const LibraryRow &a, const LibraryRow &b) {
        return a.serverId == b.serverId && a.shape == b.shape && a.key == b.key;
    }
    static QList<int> changedRoles(const LibraryRow &a, const LibraryRow &b);
};

class ServersModel : public RowsModel<LibraryRow> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY stateChanged)
    Q_PROPERTY(bool accountSignedIn READ accountSignedIn NOTIFY storeChanged)
    Q_PROPERTY(QString serverCount READ serverCount NOTIFY storeChanged)
    Q_PROPERTY(QString accountHost READ accountHost CONSTANT)
public:
    enum Role {
        ServerIdRole = Qt::UserRole + 1,
        HeaderRole,
        ColorRole,
        ShapeRole,
        KeyRole,
        TitleRole,
        OnRole,
        OpensRole
    };

    explicit ServersModel(QObject *parent = nullptr); // QML: the installed App's services
    explicit ServersModel(SettingsDeps deps, QObject *parent = nullptr);
    ~ServersModel() override;

    static QString accountHost() { return SettingsDeps::accountHost(); }
    // A server's section heading: "<label> Libraries", or the label alone when it already ends in
    // "Library" or "Libraries" (never "Demo Library Libraries").
    static QString headerFor(const QString &label);
    // `sections` switched on or off by `key`, and the titles that follow from `all`.
    static void switchSection(MediaServer &server, const QString &key, bool on, const QList<MusicSection> &all);

    bool busy() const { return busy_; }
    QString status() const { return status_.value_or(QString()); }
    bool hasStatus() const { return status_.has_value(); }
    bool accountSignedIn() const;
    QString serverCount() const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the libraries of every signed-in server not read yet, one server after another.
    Q_INVOKABLE void load();
    Q_INVOKABLE void signIn();
    // With the stored account token.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void refreshWith(const QString &token);
    // One library of one server on or off; changes only that server's libraries as stored now.
    Q_INVOKABLE void set(const QString &serverId, const QString &key, bool on);
    // The page went away: running work ends at its next wait and writes nothing.
    Q_INVOKABLE void close();

signals:
    void stateChanged();
    void storeChanged();

private:
    QCoro::Task<> signInTask(quint64 gen);
    QCoro::Task<> syncTask(QString token, quint64 gen);
    QCoro::Task<> loadTask(quint64 gen, bool all);
    bool live(quint64 gen) const { return !closed_ && gen == gen_; }
    void setState(bool busy, std::optional<QString> status);
    void rebuild();

    SettingsDeps d_;
    QHash<QString, QList<MusicSection>> libs_;
    bool busy_ = false;
    std::optional<QString> status_;
    quint64 gen_ = 0;     // a new sign-in ends the one before
    quint64 loadGen_ = 0; // a sync re-reads every server
    bool loading_ = false;
    bool loadAgain_ = false;
    bool asked_ = false; // the page asked for the libraries: servers added later are read as they come
    bool closed_ = false;
    TaskGroup tasks_; // the sign-in's waits between checks end when the page goes
};
