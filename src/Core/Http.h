#pragma once
// Placeholder request layer: the real one has the offline response cache. GUI thread.
#include <QObject>
#include <QString>
#include <functional>

class Http : public QObject {
    Q_OBJECT
public:
    Http(double connectTimeout, double readTimeout, const QString &offlineCache, int memoryMb)
        : connectTimeout_(connectTimeout), readTimeout_(readTimeout), cacheDir_(offlineCache) { (void)memoryMb; }
    std::function<bool()> forceCache;

private:
    double connectTimeout_, readTimeout_;
    QString cacheDir_;
};
