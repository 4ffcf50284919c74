// The renderer choice: which OpenGL renderers are software rasterisers, and what the offscreen platform
// the tests run on logs.
#include "App/RendererChoice.h"
#include "Core/Log.h"
#include "support/TestUtil.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <gtest/gtest.h>

TEST(RendererChoice, SoftwareRasterisers) {
    struct Row {
        const char *renderer;
        bool software;
    };
    // Names are taken from whole renderer strings. The AMD row mentions LLVM just as the llvmpipe
    // row does, yet is hardware, so that word alone must not decide. An empty name does not count
    // as software.
    const Row rows[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.renderer);
        EXPECT_EQ(RendererChoice::softwareRasteriser(QString::fromLatin1(r.renderer)), r.software);
    }
}

TEST(RendererChoice, TheOffscreenPlatformKeepsItsSoftwareSceneGraph) {
    // A backend named in the environment would take the choice away from apply(), and another
    // platform would lead it down a different path.
    if (QGuiApplication::platformName() != u"offscreen" || !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        GTEST_SKIP() << "runs on the offscreen platform without a backend named";
    // Marks the end of the log before apply(), so that a line written earlier cannot satisfy the
    // check below.
    const qint64 from = testutil::logSize();
    // Compared with the value after apply(), which must leave the graphics API untouched on this
    // platform.
    const QSGRendererInterface::GraphicsApi before = QQuickWindow::graphicsApi();
    RendererChoice::apply();
    EXPECT_EQ(QQuickWindow::graphicsApi(), before);
    EXPECT_TRUE(
        testutil::logSince(from).contains(QStringLiteral("renderer: software scene graph (the offscreen platform)")));
}
