#pragma once
// Scene phases of the phone window and what a change runs. GUI thread.
#include <QObject>
#include <QPointer>

class AppGraph;
class QWindow;

enum class ScenePhase { Active, Inactive, Background };

// Phone or car display: the names the rest of the program relies on.
struct SceneConfiguration {
    static constexpr const char *phone = "Phone";
    static constexpr const char *car = "CarPlay";
    // The car template role gets the car display; every other role the phone window.
    static const char *forRole(const QString &role);
};

class SceneLifecycle : public QObject {
    Q_OBJECT
public:
    explicit SceneLifecycle(AppGraph *graph, QObject *parent = nullptr);

    // Follows the application state and the window's visibility.
    void watch(QWindow *window);
    ScenePhase phase() const { return phase_; }

    // Runs the handler only when the phase differs from the last one seen.
    void setPhase(ScenePhase phase);

    // Derived phase: visible and focused = active; visible, unfocused = inactive; hidden or minimised = background.
    static ScenePhase derive(bool visible, bool minimised, bool focused);

signals:
    // After the handler of a changed phase ran.
    void phaseChanged(ScenePhase phase);

private:
    void recompute();
    void onPhase(ScenePhase phase);

    AppGraph *graph_;
    QPointer<QWindow> window_;
    ScenePhase phase_;
    bool seenFirst_ = false;
};
