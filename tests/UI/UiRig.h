#pragma once
// A navigation state over real settings in a temp dir, a fake player and a hand-driven clock. Test thread.
#include "Core/Log.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/Orientation.h"
#include "support/FakePlayer.h"
#include "support/ManualDelays.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct UiRig {
    QTemporaryDir dir;
    Settings settings{dir.path()};
    FakePlayer player;
    ManualDelays delays;
    Orientation orientation{delays};
    Log log{dir.filePath(QStringLiteral("quavora.log"))};
    std::unique_ptr<Ui> made;

    // `layout` is stored as "tabLayout" first; `duoSeen` as the stored flag.
    explicit UiRig(const QString &layout = {}, bool duoSeen = false) {
        if (!layout.isNull())
            settings.setTabLayout(layout);
        if (duoSeen)
            settings.setValue(QStringLiteral("duoSeen"), true);
        made = std::make_unique<Ui>(new Overlays(delays), &settings, &player, &orientation, delays, &log);
    }
    Ui &ui() { return *made; }
    Overlays &overlays() { return *made->overlays(); }
    // The lines of the log that contain `text`.
    int logLines(const QString &text) {
        QFile f(log.path());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(f.readAll()).count(text));
    }
};
