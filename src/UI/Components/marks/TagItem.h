#pragma once
// The outlined badge of `Tag.qml`: its text in the small bold face and the rounded outline, in one
// colour, painted once per text, colour and scale and shared by every badge that shows them, so a list
// row's badge is one node. It keeps its natural size: the text's advance and 4 px either side, the
// line's height and 1 px above and below. GUI thread (the node on the render thread).
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class TagItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY inkChanged)
    // The text's own width, without the padding (tests).
    Q_PROPERTY(qreal textWidth READ textWidth NOTIFY textChanged)
public:
    explicit TagItem(QQuickItem *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    QColor ink() const { return ink_; }
    void setInk(const QColor &ink);
    qreal textWidth() const { return textWidth_; }

    static QFont font();
    // The badge at `dpr` pixels a point, `width` x `height` points.
    static QImage painted(const QString &text, const QColor &ink, qreal width, qreal height, double dpr);

signals:
    void textChanged();
    void inkChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void repaint();

    QString text_;
    QColor ink_ = Qt::black;
    qreal textWidth_ = 0;
    QImage image_;
    bool textureDirty_ = false;
};
