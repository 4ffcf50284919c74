#pragma once
// The lines of `RowLines.qml`: the title and second line of a list row, each elided to the row's
// width in its own size and colour, painted into one image: a row of a list of thousands is then one
// node to move and draw instead of two shaped texts. The height is the lines' own (the second line and
// 1 px above it only when there is one). Painted when the item is next polished, so a row bound again
// paints once for all its changes. GUI thread (the node on the render thread).
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class RowLinesItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY subtitleChanged)
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor NOTIFY titleColorChanged)
    Q_PROPERTY(QColor subtitleColor READ subtitleColor WRITE setSubtitleColor NOTIFY subtitleColorChanged)
    Q_PROPERTY(int titleSize READ titleSize WRITE setTitleSize NOTIFY titleSizeChanged)
    Q_PROPERTY(int subtitleSize READ subtitleSize WRITE setSubtitleSize NOTIFY subtitleSizeChanged)
public:
    explicit RowLinesItem(QQuickItem *parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString &text);
    QString subtitle() const { return subtitle_; }
    void setSubtitle(const QString &text);
    QColor titleColor() const { return titleColor_; }
    void setTitleColor(const QColor &color);
    QColor subtitleColor() const { return subtitleColor_; }
    void setSubtitleColor(const QColor &color);
    int titleSize() const { return titleSize_; }
    void setTitleSize(int px);
    int subtitleSize() const { return subtitleSize_; }
    void setSubtitleSize(int px);

    // The lines as shown in `width` points: elided, one line each (tests).
    Q_INVOKABLE QString shownTitle() const;
    Q_INVOKABLE QString shownSubtitle() const;

    struct Line {
        QString text;
        QColor ink;
        int pixelSize = 0;
    };
    // The height of the lines: each line's ascent and descent, rounded up, 1 px between two.
    static qreal heightOf(const Line &title, const Line &subtitle);
    // The lines in `width` points at `dpr` pixels a point, as wide as the longer shown line; null when
    // nothing shows.
    static QImage painted(const Line &title, const Line &subtitle, qreal width, double dpr);

signals:
    void titleChanged();
    void subtitleChanged();
    void titleColorChanged();
    void subtitleColorChanged();
    void titleSizeChanged();
    void subtitleSizeChanged();

protected:
    void geometryChange(const QRectF &now, const QRectF &before) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    Line titleLine() const { return {title_, titleColor_, titleSize_}; }
    Line subtitleLine() const { return {subtitle_, subtitleColor_, subtitleSize_}; }
    void relayout();
    void repaint();

    QString title_;
    QString subtitle_;
    QColor titleColor_ = Qt::black;
    QColor subtitleColor_ = Qt::gray;
    int titleSize_;
    int subtitleSize_;
    QImage image_;
    bool paintDue_ = false;
    bool textureDirty_ = false;
};
