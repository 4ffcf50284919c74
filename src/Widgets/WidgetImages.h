#pragma once
// The pictures the views ask for: "art/<revision>/<points>" is the song's picture with its rounded
// corners cut, "glyph/<symbol>" an icon of the icon font drawn for the tray. Set from the GUI thread,
// asked from any thread the scene graph uses.
#include <QImage>
#include <QQuickImageProvider>
#include <mutex>

class WidgetImages : public QQuickImageProvider {
public:
    WidgetImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

    void setArt(const QImage &art);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // `art` stretched over a square of `px` pixels with corners rounded by 0.18 of its side.
    static QImage rounded(const QImage &art, int px);
    // A glyph of the icon font, white on clear, `px` square.
    static QImage glyph(const QString &symbol, int px);

private:
    std::mutex lock_;
    QImage art_;
};
