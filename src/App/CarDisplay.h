#pragma once
// The car display window and its scene: opening the window connects the car, closing it disconnects.
// Opened by `quavora --car` and org.quavora.Car1. GUI thread.
#include "System/CarInterfaceController.h"
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <memory>

class AppGraph;
class CarScene;
class PlaybackPlayerForCar;
class QQmlEngine;

class CarDisplay : public QObject {
    Q_OBJECT
public:
    CarDisplay(AppGraph &graph, QQmlEngine &engine, QObject *parent = nullptr);
    ~CarDisplay() override;

    // Shows the window and connects; a second open raises the window.
    bool open();
    // Disconnects and closes the window.
    void close();
    bool isOpen() const { return window_ != nullptr; }

private:
    QQmlEngine &engine_;
    std::unique_ptr<PlaybackPlayerForCar> player_;
    std::unique_ptr<CarScene> scene_;
    QPointer<CarInterfaceController> ic_;
    QPointer<QQuickWindow> window_;
};
