#pragma once
// Widget view models over fixed entries, with a client that records what the buttons send, for the
// Qt Quick tests and the shots. Test thread.
#include "Shared/IntentClient.h"
#include "Widgets/MixerEntry.h"
#include "Widgets/WidgetViewModel.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <memory>
#include <vector>

class RecordingIntents : public IntentClient {
public:
    RecordingIntents() : IntentClient(QDBusConnection(QStringLiteral("none"))) {}
    bool send(const MixAction &a) override {
        switch (a.kind) {
        case MixAction::Kind::nudge:
            sent << QStringLiteral("nudge %1 %2").arg(a.stem).arg(a.steps);
            break;
        case MixAction::Kind::mute:
            sent << QStringLiteral("mute ") + a.stem;
            break;
        case MixAction::Kind::cycle:
            sent << QStringLiteral("cycle");
            break;
        case MixAction::Kind::playPause:
            sent << QStringLiteral("playPause");
            break;
        }
        return false;
    }
    QStringList sent;
};

class WidgetFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList sent READ sent)
public:
    // A view model of `kind` ("mixer", "mix", "control") and `family` over `entry`.
    WidgetViewModel *make(const QString &kind, const QString &family, const MixerEntry &entry, bool dark = false) {
        const WidgetViewModel::Kind k = kind == QLatin1String("mixer") ? WidgetViewModel::Kind::mixer
                                        : kind == QLatin1String("mix") ? WidgetViewModel::Kind::mix
                                                                       : WidgetViewModel::Kind::control;
        auto vm = std::make_unique<WidgetViewModel>(
            k, WidgetViewModel::family(family).value_or(WidgetViewModel::Family::rect), dark, &intents);
        vm->setEntry(entry);
        models_.push_back(std::move(vm));
        return models_.back().get();
    }
    // Over the sample, with the drums at level 0 (its minus off) and the bass at 1 (its plus off).
    Q_INVOKABLE QObject *model(const QString &kind, const QString &family) {
        MixerEntry e = MixerEntry::sample();
        e.snap.stems[1].level = 0;
        e.snap.stems[1].percent = 0;
        e.snap.stems[2].level = 1;
        e.snap.stems[2].percent = 156;
        // Held here: without this, QML would take a parentless object handed to it and collect it.
        WidgetViewModel *vm = make(kind, family, e);
        QQmlEngine::setObjectOwnership(vm, QQmlEngine::CppOwnership);
        return vm;
    }
    Q_INVOKABLE void clear() { intents.sent.clear(); }
    QStringList sent() const { return intents.sent; }

    RecordingIntents intents;

private:
    std::vector<std::unique_ptr<WidgetViewModel>> models_;
};
