#pragma once
// The app's name in a rounded heavy face: no rounded font ships with the system, so the bold face's
// outline is drawn with a round-jointed pen, which rounds every corner and adds weight. GUI thread.
#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class Wordmark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double pixelSize READ pixelSize WRITE setPixelSize NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    // The pen's width as a share of the size: the corners' radius is half of it.
    static constexpr double strokeShare = 0.08;

    explicit Wordmark(QQuickItem *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    double pixelSize() const { return pixelSize_; }
    void setPixelSize(double size);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    // The face before the pen: the interface font, bold, `size` pixels, letters spaced by the pen.
    static QFont face(double size);

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void colorChanged();

private:
    void measure();

    QString text_;
    double pixelSize_ = 30;
    QColor color_ = Qt::black;
};
