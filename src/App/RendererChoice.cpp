/*
 * Decides between Qt Quick's default graphics and the software scene graph by asking a throw-away
 * OpenGL context who renders. The checks run from cheap to costly: environment, platform name,
 * then the timed probe. The outcome is logged on each path, and only the software choice changes a
 * setting.
 */
#include "App/RendererChoice.h"

#include "Core/Log.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {
const QString kTag = QStringLiteral("app");

// The renderer string of a throw-away OpenGL context; empty when none could be made current.
QString glRenderer() {
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since making it current needs the two
    // to be compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return {};
    // The text belongs to the driver, so it is copied into a QString while the context is still
    // current.
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = text ? QString::fromUtf8(text) : QString();
    context.doneCurrent();
    return renderer;
}
} // namespace

// Matches part of the string in any letter case, so "llvmpipe (LLVM, 256 bits)" counts as
// software. An empty string matches nothing; apply() handles that case before calling this.
bool RendererChoice::softwareRasteriser(const QString &glRenderer) {
    static const char *const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"};
    for (const char *name : kSoftware)
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

void RendererChoice::apply() {
    // The first of these variables that is not empty wins and ends the search, so a set
    // QT_QUICK_BACKEND also spares the probe.
    for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            Log::i(kTag,
                   QStringLiteral("renderer: as %1=%2 says").arg(QLatin1String(name), qEnvironmentVariable(name)));
            return;
        }
    }
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal") {
        Log::i(kTag, QStringLiteral("renderer: software scene graph (the %1 platform)").arg(platform));
        return;
    }
    QElapsedTimer probe;
    probe.start();
    const QString renderer = glRenderer();
    const qint64 ms = probe.elapsed();
    if (renderer.isEmpty()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Log::i(kTag, QStringLiteral("renderer: software scene graph (no OpenGL context; probed in %1 ms)").arg(ms));
    } else if (softwareRasteriser(renderer)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Log::i(kTag, QStringLiteral("renderer: software scene graph, repainting only what changed (OpenGL is %1, "
                                    "a software rasteriser; probed in %2 ms)")
                         .arg(renderer)
                         .arg(ms));
    } else {
        Log::i(kTag, QStringLiteral("renderer: OpenGL on %1 (probed in %2 ms)").arg(renderer).arg(ms));
    }
}
