#pragma once
// Which scene graph draws the windows, chosen once at start before the first window is made, and said in
// one log line. Where OpenGL is itself a software rasteriser (no GPU, or an X server without one) the
// software scene graph draws: it repaints only the part of the window that changed, where OpenGL redraws
// the whole window for a 16-point change. A backend the environment names, and the offscreen platform
// (software already), are left as they are. GUI thread.
#include <QString>

class RendererChoice {
public:
    // Whether an OpenGL renderer string names a software rasteriser.
    static bool softwareRasteriser(const QString &glRenderer);
    // Probes OpenGL where it has to, applies the choice and logs it. After the application object, before
    // the first window.
    static void apply();
};
