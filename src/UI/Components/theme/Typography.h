#pragma once
// The text sizes of the screens, in logical pixels. GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int largeTitle READ largeTitle CONSTANT)
    Q_PROPERTY(int title2 READ title2 CONSTANT)
    Q_PROPERTY(int title3 READ title3 CONSTANT)
    Q_PROPERTY(int body READ body CONSTANT)
    Q_PROPERTY(int subheadline READ subheadline CONSTANT)
    Q_PROPERTY(int footnote READ footnote CONSTANT)
    Q_PROPERTY(int caption READ caption CONSTANT)
    // The family for numbers that change in place (times, levels, speeds, gains).
    Q_PROPERTY(QString digits READ digits CONSTANT)
public:
    using QObject::QObject;
    static constexpr int largeTitle() { return 34; }
    static constexpr int title2() { return 22; }
    static constexpr int title3() { return 20; }
    static constexpr int body() { return 17; } // body and headline
    static constexpr int subheadline() { return 15; }
    static constexpr int footnote() { return 13; }
    static constexpr int caption() { return 12; }
    // A family whose ten digits share one width at every weight the readouts use, so a changing number
    // keeps its width: the interface font when its digits are even, else DejaVu Sans, else the system's
    // fixed-pitch font. Chosen once; needs the application object.
    static QString digits();
    static bool evenDigits(const QString &family);
};
