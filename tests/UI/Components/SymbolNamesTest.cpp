// Every icon name the screens and view models use has a glyph: a name missing from the table draws "?".
// The names are read from the sources themselves, so a new icon cannot slip past.
#include "EQ/DeviceKind.h"
#include "EQ/RouteLabel.h"
#include "Shared/SymbolMap.h"
#include "UI/NowPlaying/BarGeometry.h"
#include "UI/NowPlaying/NowPlayingButton.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <map>

namespace {
// Icon names are dotted lower-case words ("checkmark.circle"); file and service names are not icons.
bool iconShaped(const QString &s) {
    static const QRegularExpression dotted(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)+$"));
    static const QSet<QString> notIcons{QStringLiteral("json"),   QStringLiteral("qml"),  QStringLiteral("png"),
                                        QStringLiteral("jpg"),    QStringLiteral("jpeg"), QStringLiteral("txt"),
                                        QStringLiteral("flac"),   QStringLiteral("etag"), QStringLiteral("log"),
                                        QStringLiteral("desktop")};
    return dotted.match(s).hasMatch() && !notIcons.contains(s.section(u'.', -1));
}

// Name -> the first place that uses it.
using Uses = std::map<QString, QString>;

void scan(const QString &folder, Uses &uses) {
    static const QRegularExpression literal(QStringLiteral("\"([^\"\\\\]*)\""));
    // A QML icon property given a literal (single words such as "ellipsis" included): name:, icon:,
    // symbol:, placeholder: up to the end of the statement.
    static const QRegularExpression iconProperty(
        QStringLiteral("^\\s*(?:[A-Za-z]+\\s*\\{\\s*)?.*?\\b(?:name|icon|symbol|placeholder)\\s*:\\s*([^;]*)"));
    static const QRegularExpression word(QStringLiteral("^[a-z]+$"));
    QDirIterator it(folder, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        const bool qml = path.endsWith(QLatin1String(".qml"));
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const QString &line = lines[n];
            const QString where = path.section(u'/', -3) + u':' + QString::number(n + 1);
            for (auto m = literal.globalMatch(line); m.hasNext();) {
                const QString s = m.next().captured(1);
                if (iconShaped(s))
                    uses.emplace(s, where);
            }
            if (!qml || line.trimmed().startsWith(QLatin1String("property")) ||
                line.trimmed().startsWith(QLatin1String("readonly")) ||
                line.trimmed().startsWith(QLatin1String("required")) ||
                (n > 0 && lines[n - 1].contains(QLatin1String("State"))))
                continue; // declarations, and a state's name
            const auto p = iconProperty.match(line);
            if (!p.hasMatch())
                continue;
            static const QRegularExpression compared(QStringLiteral("[=!]==?\\s*\"[^\"]*\""));
            const QString value = QString(p.captured(1)).remove(compared);
            for (auto m = literal.globalMatch(value); m.hasNext();) {
                const QString s = m.next().captured(1);
                if (word.match(s).hasMatch())
                    uses.emplace(s, where);
            }
        }
    }
}
} // namespace

TEST(SymbolNames, EveryNameInUseHasAGlyph) {
    Uses uses;
    const QString src = QStringLiteral(QUAVORA_SOURCE_DIR);
    for (const char *folder : {"UI", "EQ", "Core", "System", "Shared"})
        scan(src + u'/' + QLatin1String(folder), uses);
    // Names put together in code rather than written out whole.
    for (NowPlayingButton::Value b : NowPlayingButton::all())
        uses.emplace(NowPlayingButton::symbol(b), QStringLiteral("NowPlayingButton::symbol"));
    for (double level : {0.0, 0.5, 1.0})
        uses.emplace(BarGeometry::levelSymbol(level), QStringLiteral("BarGeometry::levelSymbol"));
    for (DeviceKind kind : {DeviceKind::speaker, DeviceKind::wired, DeviceKind::bluetooth, DeviceKind::usb,
                            DeviceKind::hdmi, DeviceKind::car, DeviceKind::other})
        uses.emplace(RouteLabel::symbolOf(kind), QStringLiteral("RouteLabel::symbolOf"));

    // The reading itself works: the screens use dozens of names, a few known among them.
    EXPECT_GT(uses.size(), 80u);
    for (const char *known : {"ellipsis", "checkmark.circle.fill", "music.note", "gearshape.fill"})
        EXPECT_TRUE(uses.count(QString::fromLatin1(known))) << known;

    for (const auto &[name, where] : uses)
        EXPECT_TRUE(SymbolMap::known(name)) << name.toStdString() << " (used at " << where.toStdString() << ")";
}

// A name written twice in the table draws whichever entry came last: each name has one glyph.
TEST(SymbolNames, EachNameOnceInTheTable) {
    QFile f(QStringLiteral(QUAVORA_SOURCE_DIR) + QStringLiteral("/Shared/SymbolMap.cpp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    static const QRegularExpression entry(QStringLiteral("\\{QStringLiteral\\(\"([^\"]+)\"\\),\\s*0x"));
    QSet<QString> seen;
    for (auto m = entry.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
        const QString name = m.next().captured(1);
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 80);
}
