#pragma once
// The orientations the window may take. Desktop windows cannot be locked, so this records the mask
// and repeats the request as a phone would; screens and tests read what was asked. GUI thread.
#include <QObject>

class Delays;

class Orientation : public QObject {
    Q_OBJECT
    Q_PROPERTY(int mask READ mask NOTIFY maskChanged)
public:
    // Interface-orientation mask values.
    static constexpr int portrait = 2;
    static constexpr int landscape = 24; // both landscape orientations
    static constexpr int allButUpsideDown = 26;
    static constexpr int retryMs = 500;

    explicit Orientation(Delays &delays, QObject *parent = nullptr);

    // Stores `mask` as the supported set; with `retry` >= 1 asks again after 0.5 s with one retry
    // less, but only while the stored mask is still `mask`.
    void lock(int mask, int retry);
    int mask() const { return mask_; }

signals:
    void maskChanged();
    // Every call of lock(), retries excluded.
    void requested(int mask);

private:
    void apply(int mask, int retry);

    Delays &delays_;
    int mask_ = allButUpsideDown;
};
