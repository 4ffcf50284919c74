#pragma once
// The badge of an album's or artist's stem coverage: `text` follows the coverage of `key`. text() is
// the pure rule. GUI thread.
#include "Stems/Coverage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class LibraryFacts;

class StemFlag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool artist READ artist WRITE setArtist NOTIFY keyChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    // Over the installed App's facts.
    explicit StemFlag(QObject *parent = nullptr);
    StemFlag(LibraryFacts *facts, QObject *parent = nullptr);

    // Nothing before the coverage is ready or without coverage; "NO STEMS" for none of at least one;
    // "5/12 STEMS" for some; nothing when all (or more than all) have stems.
    static QString text(bool ready, std::optional<Coverage> cov);

    QString key() const { return key_; }
    void setKey(const QString &key);
    bool artist() const { return artist_; }
    void setArtist(bool on);
    QString text() const { return text_; }

signals:
    void keyChanged();
    void textChanged();

private:
    void refresh();

    QPointer<LibraryFacts> facts_;
    QString key_;
    bool artist_ = false;
    QString text_;
};
