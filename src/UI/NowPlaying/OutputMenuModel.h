#pragma once
// The outputs menu of the output button: the sound server's outputs with the one in use checked;
// choosing one makes it the default output, which playback and the equaliser follow as a route change.
// `external` is true while the output in use is not the machine's built-in one. GUI thread.
#include "Platform/AudioPort.h"
#include "UI/NowPlaying/NowPlayingDeps.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AudioSession;

class OutputMenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool external READ external NOTIFY currentChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, CheckedRole };
    // Whether an output is the machine's own (speakers); the program passes the equaliser's device kinds.
    using BuiltIn = NowPlayingDeps::BuiltIn;

    // QML: over the installed App's audio session.
    explicit OutputMenuModel(QObject *parent = nullptr);
    explicit OutputMenuModel(NowPlayingDeps deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(outputs_.size()); }
    bool external() const;
    // Makes the row's output the default; false when it is out of range or nothing took the request.
    Q_INVOKABLE bool choose(int row);

signals:
    void countChanged();
    void currentChanged();

private:
    void refresh();

    QPointer<AudioSession> session_;
    BuiltIn builtIn_;
    QList<AudioPort> outputs_;
    QByteArray current_;
};
