#pragma once
// The image of `Artwork.qml`: asks for the thumb at a size in steps of 120 pixels, draws an image the
// loader holds in memory in the same frame, else loads it while the placeholder shows. Each address
// starts a new generation; a late image of an older one is dropped. The round or rounded clip and the
// outline are painted into the texture once per image, size and shape. Without an image it draws the
// placeholder (fill, glyph and outline), painted once per look and shared by every item that shows it:
// a list row's artwork is one node. Never logs the address (it carries the server's token). GUI thread
// (the scene graph node on the render thread).
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class ArtImages;

class ArtworkItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString thumb READ thumb WRITE setThumb NOTIFY thumbChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(qreal corner READ corner WRITE setCorner NOTIFY shapeChanged)
    Q_PROPERTY(bool circle READ circle WRITE setCircle NOTIFY shapeChanged)
    // The placeholder: a glyph of the icon font at 0.38 of the size on a fill; the outline, 0.5 points
    // wide, lies over the image and the placeholder alike. Transparent colours draw nothing.
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY lookChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY lookChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY lookChanged)
    Q_PROPERTY(QColor outline READ outline WRITE setOutline NOTIFY lookChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY hasImageChanged)
    Q_PROPERTY(int pixels READ pixels NOTIFY pixelsChanged)
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(int shapings READ shapings NOTIFY hasImageChanged)
public:
    static constexpr int step = 120;
    static constexpr int maxPixels = 1440;

    explicit ArtworkItem(QQuickItem *parent = nullptr);

    // The pixels to ask for: size x scale rounded up to a multiple of 120, within 120..1440.
    static int pixelsFor(double size, double scale);
    // `image` scaled to fill a square of `side` pixels, its excess cropped, clipped to a circle or a
    // rounded rectangle of `radius` pixels, antialiased.
    static QImage shaped(const QImage &image, int side, double radius, bool circle);
    // What shows without an image, `side` pixels square at `dpr` pixels a point; shared while it is in use.
    struct Look {
        QString glyph;
        QColor fill, ink, outline;
        bool operator==(const Look &) const = default;
    };
    static QImage placeholder(const Look &look, int side, double radius, bool circle, double dpr);

    QString thumb() const { return thumb_; }
    void setThumb(const QString &thumb);
    qreal size() const { return size_; }
    void setSize(qreal size);
    qreal corner() const { return corner_; }
    void setCorner(qreal corner);
    bool circle() const { return circle_; }
    void setCircle(bool on);
    QString glyph() const { return look_.glyph; }
    void setGlyph(const QString &glyph);
    QColor fill() const { return look_.fill; }
    void setFill(const QColor &c);
    QColor ink() const { return look_.ink; }
    void setInk(const QColor &c);
    QColor outline() const { return look_.outline; }
    void setOutline(const QColor &c);
    bool hasImage() const { return !source_.isNull(); }
    int pixels() const { return pixels_; }
    int generation() const { return int(gen_); }
    // How many times a clipped texture image was painted (tests).
    int shapings() const { return shapings_; }

signals:
    void thumbChanged();
    void sizeChanged();
    void shapeChanged();
    void lookChanged();
    void hasImageChanged();
    void pixelsChanged();
    void generationChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    double scale() const;
    void reload();
    void setImage(const QImage &image);
    void reshape();
    template <typename T>
    void setLook(T Look::*field, const T &value);
    QCoro::Task<> load(QUrl url, quint64 gen);

    QString thumb_;
    qreal size_ = 48;
    qreal corner_ = 0;
    bool circle_ = false;
    Look look_;
    int pixels_ = 0;
    QUrl url_; // the address in use; empty without a thumb
    quint64 gen_ = 0;
    QImage source_; // the loaded image
    QImage shaped_; // what the texture holds
    struct ShapeKey {
        qint64 image = 0;
        int side = 0;
        double radius = 0;
        bool circle = false;
        QRgb outline = 0;
        bool operator==(const ShapeKey &) const = default;
    } shapeKey_;
    bool textureDirty_ = false;
    int shapings_ = 0;
};
