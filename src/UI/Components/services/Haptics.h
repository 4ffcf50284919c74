#pragma once
// The shell's haptic feedback. A desktop has no vibration motor, so each kind only counts and signals:
// the screens call it where a phone would tap, and tests read the counts. GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Haptics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int selections READ selections NOTIFY played)
    Q_PROPERTY(int lights READ lights NOTIFY played)
    Q_PROPERTY(int mediums READ mediums NOTIFY played)
public:
    enum class Kind { Selection, Light, Medium };
    Q_ENUM(Kind)

    using QObject::QObject;

    Q_INVOKABLE void selection() { play(Kind::Selection); }
    Q_INVOKABLE void light() { play(Kind::Light); }
    Q_INVOKABLE void medium() { play(Kind::Medium); }

    int selections() const { return counts_[0]; }
    int lights() const { return counts_[1]; }
    int mediums() const { return counts_[2]; }
    Q_INVOKABLE void reset();

signals:
    void played(Haptics::Kind kind);

private:
    void play(Kind kind);

    int counts_[3] = {0, 0, 0};
};
