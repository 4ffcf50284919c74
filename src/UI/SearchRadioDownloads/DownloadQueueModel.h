#pragma once
// The download queue: every download record, song by song, in three sections (in progress and failed
// oldest first, completed newest first), each with its live status. Record changes rebuild at most ten
// times a second; a progress tick updates only the status and bar of the rows it moved. GUI thread.
#include "UI/SearchRadioDownloads/SearchRadioDownloadsDeps.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class DownloadsPort;
struct DownloadRecord;

class DownloadQueueModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool empty READ empty NOTIFY shapeChanged)
    Q_PROPERTY(bool hasFailed READ hasFailed NOTIFY shapeChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, LineRole, ProgressRole, SectionRole, KeyRole };
    Q_ENUM(Role)
    static constexpr int rebuildEveryMs = 100;

    struct Status {
        QString text;
        double progress = -1; // below 0: no bar
        bool operator==(const Status &) const = default;
    };
    // In progress: `progress` is the manager's fraction for the song, when it holds one.
    static Status status(const DownloadRecord &record, std::optional<float> progress);

    explicit DownloadQueueModel(QObject *parent = nullptr); // QML: over the installed App
    explicit DownloadQueueModel(SearchRadioDownloadsDeps deps, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool empty() const { return rows_.isEmpty(); }
    bool hasFailed() const { return failed_ > 0; }
    int rebuilds() const { return rebuilds_; }
    // Rebuilds now when a rebuild is due (tests).
    void flush();

    // The screen came on: the download manager re-reads every group.
    Q_INVOKABLE void start();
    Q_INVOKABLE void retryFailed();

signals:
    void shapeChanged();

private:
    struct Row {
        QString key;
        QString title;
        QString artist;
        QString section;
        int part = 0; // 0 in progress, 1 failed, 2 completed
        Status status;
    };
    void schedule();
    void rebuild();
    void onProgress();

    QPointer<DownloadsPort> port_;
    QTimer coalesce_;
    QList<Row> rows_;
    QHash<QString, int> rowOf_; // in-progress rows by rating key
    int failed_ = 0;
    int rebuilds_ = 0;
    bool refreshing_ = false;
};
