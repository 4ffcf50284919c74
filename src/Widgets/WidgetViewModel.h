#pragma once
// One widget as the views draw it: its family's size, palette, texts, states, knob size and columns, and
// the stems as rows. The buttons end here and go to the app as intents; a call nobody answers does
// nothing. GUI thread.
#include "Widgets/MixerEntry.h"
#include "Widgets/WidgetStemModel.h"

#include <QColor>
#include <QObject>
#include <QSize>

class IntentClient;
struct MixAction;

class WidgetViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor well READ well CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(double tickAngle READ tickAngle CONSTANT)
    Q_PROPERTY(WidgetStemModel *stems READ stems CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString artist READ artist NOTIFY changed)
    Q_PROPERTY(QString mix READ mix NOTIFY changed)
    Q_PROPERTY(QString next READ next NOTIFY changed)
    Q_PROPERTY(bool hasStems READ hasStems NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QString playIcon READ playIcon NOTIFY changed)
    Q_PROPERTY(QString pillText READ pillText NOTIFY changed)
    Q_PROPERTY(QString pillIcon READ pillIcon CONSTANT)
    Q_PROPERTY(int knobSize READ knobSize NOTIFY changed)
    Q_PROPERTY(double knobStroke READ knobStroke NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(QString artSource READ artSource NOTIFY changed)
    Q_PROPERTY(QString rectLine1 READ rectLine1 NOTIFY changed)
    Q_PROPERTY(QString rectLine2 READ rectLine2 NOTIFY changed)
    Q_PROPERTY(QString controlValue READ controlValue NOTIFY changed)

public:
    enum class Kind { mixer, mix, control };
    enum class Family { small, medium, large, rect, circular };

    // The fixed window size of a family.
    static QSize size(Family family);
    static std::optional<Family> family(const QString &name);
    static QString name(Family family);
    // Which families a kind offers (the control has its own small window).
    static bool offers(Kind kind, Family family);

    // `client` is not owned; none: the buttons do nothing.
    WidgetViewModel(Kind kind, Family family, bool dark, IntentClient *client, QObject *parent = nullptr);

    void setEntry(const MixerEntry &entry);
    const MixerEntry &entry() const { return entry_; }

    QString kind() const;
    QString family() const { return name(family_); }
    // The control is a small button of its own size.
    QSize windowSize() const { return kind_ == Kind::control ? QSize(172, 44) : size(family_); }
    int width() const { return windowSize().width(); }
    int height() const { return windowSize().height(); }
    bool dark() const { return dark_; }
    QColor bg() const;
    QColor panel() const;
    QColor well() const;
    QColor primary() const;
    QColor secondary() const;
    // The 100 % tick stands where the arc ends at level 0.8.
    static constexpr double tickAngle() { return 0.8 * 270 + 135 - 270; }
    WidgetStemModel *stems() { return &stems_; }

    QString title() const { return entry_.snap.title; }
    QString artist() const { return entry_.snap.artist; }
    QString mix() const { return entry_.snap.mix; }
    QString next() const { return entry_.snap.next; }
    bool hasStems() const { return !entry_.snap.stems.isEmpty(); }
    // The whole widget is the empty state.
    bool showEmpty() const;
    QString emptyIcon() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString playIcon() const;
    QString pillText() const;
    QString pillIcon() const;
    int knobSize() const;
    double knobStroke() const;
    int columns() const;
    QString artSource() const;
    QString rectLine1() const;
    QString rectLine2() const;
    QString controlValue() const { return MixerEntry::controlValue(entry_.snap); }

    // The buttons.
    Q_INVOKABLE void mute(const QString &stem);
    Q_INVOKABLE void nudge(const QString &stem, int steps);
    Q_INVOKABLE void cycle();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE QString glyph(const QString &symbol) const;

signals:
    void changed();

private:
    void send(const MixAction &action);

    Kind kind_;
    Family family_;
    bool dark_;
    IntentClient *client_;
    MixerEntry entry_;
    int artRevision_ = 0;
    WidgetStemModel stems_;
};
