#pragma once
// The server editor: one Plex or Jellyfin server named, addressed, tested, signed in (Plex by a link
// code or a pasted token, Jellyfin by name or API key) and removed. A server is stored only once it
// has a token. The link code is polled by one task per code; finishing a sign-in is a task of its own,
// so taking the code off the page never cuts it short. A closed page sends and writes nothing more.
// GUI thread.
#include "Core/TaskGroup.h"
#include "Plex/MediaServer.h"
#include "UI/Settings/SettingsDeps.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <optional>

class Overlays;
class Ui;

class ServerEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/overlays/Overlays.h")
    Q_MOC_INCLUDE("UI/Components/navigation/Ui.h")
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY changed)
    Q_PROPERTY(bool jellyfin READ jellyfin NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString manual READ manual WRITE setManual NOTIFY changed)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString pinCode READ pinCode NOTIFY changed)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
    Q_PROPERTY(QString signError READ signError NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString kindName READ kindName NOTIFY changed)
    Q_PROPERTY(QString urlPlaceholder READ urlPlaceholder NOTIFY changed)
    Q_PROPERTY(QString addressFooter READ addressFooter NOTIFY changed)
    Q_PROPERTY(QString linkPage READ linkPage CONSTANT)
    Q_PROPERTY(QString codeTitle READ codeTitle NOTIFY changed)
    Q_PROPERTY(QString codeFooter READ codeFooter NOTIFY changed)
    Q_PROPERTY(bool canUseManual READ canUseManual NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)
public:
    explicit ServerEditorModel(QObject *parent = nullptr); // QML: the installed App's services
    ServerEditorModel(SettingsDeps deps, const QString &id, QObject *parent = nullptr);
    ~ServerEditorModel() override;

    const MediaServer &draft() const { return draft_; }
    qint64 pinId() const { return pinId_; }

    QString serverId() const { return id_; }
    void setServerId(const QString &id);
    bool jellyfin() const { return draft_.kind == MediaServer::Kind::jellyfin; }
    QString title() const { return draft_.label(); }
    QString name() const { return draft_.name; }
    void setName(const QString &name);
    QString url() const { return draft_.url; }
    void setUrl(const QString &url);
    QString manual() const { return manual_; }
    void setManual(const QString &text);
    QString user() const { return user_; }
    void setUser(const QString &text);
    QString password() const { return password_; }
    void setPassword(const QString &text);
    QString pinCode() const { return pinCode_.value_or(QString()); }
    bool hasCode() const { return pinCode_.has_value(); }
    QString signError() const { return signError_.value_or(QString()); }
    bool testing() const { return testing_ > 0; }
    bool signedIn() const { return !draft_.token.isEmpty(); }
    QString kindName() const { return jellyfin() ? QStringLiteral("Jellyfin") : QStringLiteral("Plex"); }
    QString urlPlaceholder() const;
    QString addressFooter() const;
    QString linkPage() const { return SettingsDeps::accountHost() + QStringLiteral("/link"); }
    QString codeTitle() const;
    QString codeFooter() const;
    bool canUseManual() const;
    bool canSignIn() const;

    Q_INVOKABLE void test();
    Q_INVOKABLE void newPin();
    Q_INVOKABLE void openLink();
    Q_INVOKABLE void usePlexToken();
    Q_INVOKABLE void signInByName() { jellyfinSignIn(false); }
    Q_INVOKABLE void signInByKey() { jellyfinSignIn(true); }
    // Asks first; on confirmation removes the server and leaves the page.
    Q_INVOKABLE void confirmRemove(Overlays *overlays, Ui *ui);
    Q_INVOKABLE void remove();
    Q_INVOKABLE void close();

signals:
    void changed();
    void hud(const QString &text, const QString &icon);

private:
    void reset();
    void persist();
    // `deadlineMs` on the deps' clock: when the code expires.
    void setPin(qint64 id, std::optional<QString> code, qint64 deadlineMs = 0);
    void setSignError(std::optional<QString> error);
    void jellyfinSignIn(bool byKey);
    bool alive() const { return !closed_; }
    QCoro::Task<> testTask();
    QCoro::Task<> pinTask();
    QCoro::Task<> pollTask(quint64 gen, qint64 id, qint64 deadlineMs);
    QCoro::Task<> tokenTask(QString token);
    QCoro::Task<> finishPlex(QString token);
    QCoro::Task<> jellyfinTask(bool byKey, QString user, QString secret);
    QCoro::Task<> finish();

    SettingsDeps d_;
    QString id_;
    MediaServer draft_;
    QString manual_, user_, password_;
    std::optional<QString> pinCode_;
    qint64 pinId_ = 0;
    quint64 pollGen_ = 0;
    std::optional<QString> signError_;
    int testing_ = 0;
    bool closed_ = false;
    TaskGroup tasks_; // the code's waits between checks end when the editor goes
};
