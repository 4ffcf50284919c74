#include "UI/Components/cropper/CropModel.h"
#include "Core/Settings.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QImage photo(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

// Red, green, blue and yellow quarters, clockwise from the top left.
QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y,
                                x < w / 2 ? (y < h / 2 ? QColor(Qt::red) : QColor(Qt::yellow))
                                          : (y < h / 2 ? QColor(Qt::green) : QColor(Qt::blue)));
    return image;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

void expectRect(const QRectF &got, const QRectF &want) {
    EXPECT_NEAR(got.x(), want.x(), 0.1);
    EXPECT_NEAR(got.y(), want.y(), 0.1);
    EXPECT_NEAR(got.width(), want.width(), 0.1);
    EXPECT_NEAR(got.height(), want.height(), 0.1);
}
} // namespace

TEST(CropModel, TheWorkedExample) {
    CropModel m;
    m.setImage(photo(3000, 2000));
    m.setSide(343);
    EXPECT_DOUBLE_EQ(m.shownWidth(), 514.5);
    EXPECT_DOUBLE_EQ(m.shownHeight(), 343);
    m.setOffset({1000, 1000}); // pulled back to the limits
    EXPECT_DOUBLE_EQ(m.offsetX(), 85.75);
    EXPECT_DOUBLE_EQ(m.offsetY(), 0);
    m.setOffset({-1000, 0});
    EXPECT_DOUBLE_EQ(m.offsetX(), -85.75);
    m.setOffset({});
    expectRect(m.cropRect(), {500, 0, 2000, 2000});
    m.setZoom(2);
    m.setOffset({100, -50});
    expectRect(m.cropRect(), {708.45, 645.77, 1000, 1000});
}

TEST(CropModel, ZoomStaysWithinOneToSixAndTheOffsetShrinksWithIt) {
    CropModel m;
    m.setImage(photo(3000, 2000));
    m.setSide(343);
    m.setZoom(3);
    m.setOffset({-1e6, 1e6});
    m.pinch(10);
    EXPECT_DOUBLE_EQ(m.zoom(), 6);
    m.pinch(0.01); // the pinch's scale counts from where it began (3), not from 6
    EXPECT_DOUBLE_EQ(m.zoom(), 1);
    m.endPinch();
    EXPECT_DOUBLE_EQ(m.offsetX(), -85.75);
    EXPECT_DOUBLE_EQ(m.offsetY(), 0);
    m.zoomBy(100);
    EXPECT_DOUBLE_EQ(m.zoom(), 6);
    m.setZoom(0.5);
    EXPECT_DOUBLE_EQ(m.zoom(), 1);
}

TEST(CropModel, ASquarePhotoCannotMoveAndADragStartsFromTheClampedOffset) {
    CropModel square;
    square.setImage(photo(800, 800));
    square.setSide(300);
    square.drag(120, -40);
    EXPECT_EQ(square.offset(), QPointF(0, 0));

    CropModel m;
    m.setImage(photo(3000, 2000));
    m.setSide(343);
    m.drag(500, 0); // far past the edge: the photo's edge on the square's
    EXPECT_DOUBLE_EQ(m.offsetX(), 85.75);
    m.endDrag();
    m.drag(-10, 0);
    EXPECT_DOUBLE_EQ(m.offsetX(), 75.75);
    m.endDrag();
    // A smaller square (a narrower window) widens the limits; a larger one pulls the offset in.
    m.setSide(600);
    EXPECT_DOUBLE_EQ(m.offsetX(), 75.75);
    m.setZoom(1);
    m.setSide(343);
    EXPECT_LE(m.offsetX(), 85.75);
}

TEST(CropModel, ResetCentresAtZoomOneAndKeepsTheSize) {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    CropModel m;
    m.setSettings(&settings);
    EXPECT_EQ(m.outSize(), 1200);
    EXPECT_EQ(m.sizeCaption(), QStringLiteral("1200 \u00d7 1200 px"));
    m.setImage(photo(3000, 2000));
    m.setSide(343);
    m.setZoom(4);
    m.setOffset({50, 50});
    m.setOutSize(2000);
    m.setOutSize(1500); // not one of the sizes
    m.reset();
    EXPECT_DOUBLE_EQ(m.zoom(), 1);
    EXPECT_EQ(m.offset(), QPointF(0, 0));
    EXPECT_EQ(m.outSize(), 2000);
    // The choice is the next cropper's.
    CropModel next;
    next.setSettings(&settings);
    EXPECT_EQ(next.outSize(), 2000);
    EXPECT_EQ(next.sizeCaption(), QStringLiteral("2000 \u00d7 2000 px"));
}

TEST(CropModel, RenderGivesExactSizesWithTheQuadrantsInPlace) {
    const QImage source = quadrants(3000, 2000);
    for (int size : {600, 1200, 2000}) {
        // The left square of the photo: red over yellow on the left, green over blue on the right of it.
        const QByteArray jpeg = CropModel::render(source, QRectF(0, 0, 2000, 2000), size);
        ASSERT_FALSE(jpeg.isEmpty()) << size;
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer, "jpeg");
        const QImage out = reader.read();
        ASSERT_EQ(out.size(), QSize(size, size));
        const int e = size / 20, f = size - 1 - e;
        EXPECT_TRUE(near(out.pixelColor(e, e), Qt::red)) << size;
        EXPECT_TRUE(near(out.pixelColor(e, f), Qt::yellow)) << size;
        // x 1500 of the photo is its middle: three quarters across the cover.
        EXPECT_TRUE(near(out.pixelColor(f, e), Qt::green)) << size;
        EXPECT_TRUE(near(out.pixelColor(f, f), Qt::blue)) << size;
    }
    EXPECT_TRUE(CropModel::render(QImage(), QRectF(0, 0, 10, 10), 600).isEmpty());
}

TEST(CropModel, ApplyDeliversOnceAndAResultAfterCancelIsDropped) {
    CropModel m;
    m.setImage(quadrants(400, 300));
    m.setSide(200);
    QSignalSpy finished(&m, &CropModel::finished), cancelled(&m, &CropModel::cancelled);
    // Saving goes on, then off with the result; a render that ends before apply() returns does both in it.
    QList<bool> saving;
    QObject::connect(&m, &CropModel::savingChanged, [&] { saving.append(m.saving()); });
    m.apply();
    ASSERT_TRUE(testutil::spinUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(saving, (QList<bool>{true, false}));
    EXPECT_FALSE(m.saving());
    EXPECT_FALSE(finished.at(0).at(0).toByteArray().isEmpty());

    m.apply();
    m.cancel();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(m.saving());
    // Give the render the time to finish: it lands nowhere.
    QSignalSpy again(&m, &CropModel::savingChanged);
    testutil::spinUntil([] { return false; }, 500);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(again.count(), 0);
}
