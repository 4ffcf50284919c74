#pragma once
// The progress bar's bars: one value per bar from the waveform's values, scaled by the volume, played
// bars in one colour and the rest in another, and the volume guide lines while the level is dragged.
// Repaints only when one of its inputs changes; a new position repaints only when a bar changes colour, so a
// playing song costs a frame per bar, not per tick. GUI thread (paint on the render thread's request).
#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class WaveformItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<float> values READ values WRITE setValues NOTIFY changed)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed) // the volume scale of the heights
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)
    Q_PROPERTY(QColor played MEMBER played_ NOTIFY changed)
    Q_PROPERTY(QColor unplayed MEMBER unplayed_ NOTIFY changed)
    Q_PROPERTY(QColor guide MEMBER guide_ NOTIFY changed)
    Q_PROPERTY(bool guides MEMBER guides_ NOTIFY changed)
    Q_PROPERTY(int bars READ bars NOTIFY barsChanged)
    Q_PROPERTY(int playedBars READ playedBars NOTIFY playedBarsChanged)
public:
    explicit WaveformItem(QQuickItem *parent = nullptr);

    QList<float> values() const { return values_; }
    void setValues(const QList<float> &v);
    double volume() const { return scale_; }
    void setVolume(double s);
    double fraction() const { return fraction_; }
    void setFraction(double f);
    int bars() const;
    int playedBars() const;
    // The bar values drawn now (for tests).
    Q_INVOKABLE QList<float> barValues() const;
    Q_INVOKABLE double barHeight(int i) const;

    void paint(QPainter *painter) override;

signals:
    void changed();
    void barsChanged();
    void fractionChanged();
    void playedBarsChanged();

private:
    QList<float> values_;
    double scale_ = 1;
    double fraction_ = 0;
    QColor played_ = Qt::white, unplayed_ = Qt::gray, guide_ = Qt::gray;
    bool guides_ = false;
};
