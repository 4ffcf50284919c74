#pragma once
// What the display tells the now-playing screen about itself: a dual-screen device, the trailing
// safe-area inset and whether the vertical size class is regular. A desktop reports none of them, so
// the defaults hold; tests inject values. GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class DisplayTraits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool duo MEMBER duo_ NOTIFY changed)
    Q_PROPERTY(double trailingInset MEMBER trailingInset_ NOTIFY changed)
    Q_PROPERTY(bool verticalRegular MEMBER verticalRegular_ NOTIFY changed)
    Q_PROPERTY(bool folded READ folded NOTIFY changed)
public:
    using QObject::QObject;
    // Folded exactly when the trailing inset exceeds 20 pt in the regular vertical size class.
    static bool foldedFor(double trailingInset, bool verticalRegular) { return verticalRegular && trailingInset > 20; }
    bool folded() const { return foldedFor(trailingInset_, verticalRegular_); }

signals:
    void changed();

private:
    bool duo_ = false;
    double trailingInset_ = 0;
    bool verticalRegular_ = true;
};
