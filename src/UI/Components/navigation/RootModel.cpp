/*
 * Builds the shell objects of one window over the App's services and lists the model in a
 * process-wide table keyed by window. Setting the window updates the table and then announces it,
 * which makes attached objects look up their root again. An App must be installed before a
 * RootModel is constructed.
 */
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/navigation/BarModel.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/Orientation.h"
#include "UI/Components/theme/ThemeState.h"

#include <QHash>

namespace {
class Registry : public QObject {
    Q_OBJECT
public:
    QHash<QQuickWindow *, RootModel *> models;
signals:
    void changed();
};
Registry &reg() {
    static Registry r;
    return r;
}
} // namespace

RootModel::RootModel(QObject *parent) : QObject(parent) {
    App *app = App::instance();
    Q_ASSERT(app);
    Delays &delays = app->delays();
    orientation_ = new Orientation(delays, this);
    // Ui takes ownership of the Overlays made here, and the null log selects the shared one.
    ui_ = new Ui(new Overlays(delays), app->settings(), app->player(), orientation_, delays, nullptr, this);
    theme_ = new ThemeState(app->settings(), app->player(), app->artUrl(), app->images(), this);
    bar_ = new BarModel(ui_, app->settings(), this);
    connect(theme_, &ThemeState::paletteChanged, this, &RootModel::paletteChanged);
    // Every message is a toast, a repeated text too.
    connect(app->player(), &PlayerPort::message, this,
            [this](const QString &text) { ui_->overlays()->hud(text, QStringLiteral("info.circle")); });
    connect(ui_, &Ui::tabsChanged, ui_, &Ui::ensureValidTab);
    // Called once by hand because the tabs were computed inside Ui's constructor, before the
    // connection above existed.
    ui_->ensureValidTab();
}

RootModel::~RootModel() { setWindow(nullptr); }

Overlays *RootModel::overlays() const { return ui_->overlays(); }

Palette RootModel::palette() const { return theme_->palette(); }

void RootModel::setWindow(QQuickWindow *window) {
    if (window_ == window)
        return;
    // Removes the entry only if it is still this model's; another model may have registered for
    // the same window since.
    if (window_ && reg().models.value(window_) == this)
        reg().models.remove(window_);
    window_ = window;
    if (window)
        reg().models.insert(window, this);
    emit reg().changed();
    emit windowChanged();
}

RootModel *RootModel::of(QQuickWindow *window) { return window ? reg().models.value(window) : nullptr; }

QObject *RootModel::registry() { return &reg(); }

void RootModel::scenePhase(int phase) {
    const int old = std::exchange(phase_, phase);
    if (old < 0 || old == phase)
        return; // the first phase seen is not a change
    if (phase == Active) {
        // Must run before anything clears the away flag, which resumed() reads. Going straight
        // from Background to Active then emits sceneActivated(true); from Inactive it is false.
        ui_->resumed();
        emit ui_->sceneActivated(old == Background);
    } else if (phase == Background)
        ui_->setAway(true);
}

#include "RootModel.moc"
