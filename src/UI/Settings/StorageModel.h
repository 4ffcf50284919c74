#pragma once
// The storage page: the sizes of downloads and of the streaming cache, the cache limit's choices, and
// clearing the streaming cache after a confirmation. Follows the cache's usage and the store. GUI thread.
#include "UI/Settings/SettingsDeps.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class MediaCache;
class Overlays;
class Settings;

class StorageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("UI/Components/overlays/Overlays.h")
    Q_PROPERTY(QString downloads READ downloads NOTIFY usageChanged)
    Q_PROPERTY(QString streaming READ streaming NOTIFY usageChanged)
    Q_PROPERTY(QStringList limitTexts READ limitTexts CONSTANT)
    // The segment of the stored limit; -1 when it is none of the choices.
    Q_PROPERTY(int limitIndex READ limitIndex NOTIFY limitChanged)
    Q_PROPERTY(Overlays *overlays MEMBER overlays_)
public:
    struct Usage {
        qint64 cachedBytes = 0;
        qint64 pinnedBytes = 0;
    };
    struct Sources {
        Settings *settings = nullptr;
        QObject *cache = nullptr;            // announces usageChanged()
        std::function<Usage()> usage;        // nothing cached when empty
        std::function<void()> clearUnpinned; // returns at once; the cache announces its new usage
    };
    static inline const QList<int> limits{2, 5, 10, 20, 50, 100};

    explicit StorageModel(QObject *parent = nullptr); // QML: the installed App's cache and settings
    StorageModel(Sources sources, QObject *parent = nullptr);
    // What the page takes of the settings pages' services: the cache and the store.
    static Sources from(const SettingsDeps &deps);

    // Sizes as the settings pages write them; the streaming share is never below 0.
    static QString downloadsText(Usage usage);
    static QString streamingText(Usage usage);

    QString downloads() const { return downloadsText(usage()); }
    QString streaming() const { return streamingText(usage()); }
    QStringList limitTexts() const;
    int limitIndex() const;

    Q_INVOKABLE void chooseLimit(int index);
    // Asks "Clear Cache?"; the cache is cleared only when the listener confirms.
    Q_INVOKABLE void askClear();

signals:
    void usageChanged();
    void limitChanged();

private:
    Usage usage() const { return s_.usage ? s_.usage() : Usage{}; }

    Sources s_;
    QPointer<Overlays> overlays_;
};
