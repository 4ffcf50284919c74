#pragma once
// Another connection on the session bus, calling an MPRIS service as the desktop would. Test thread.
#include "Playback/MprisService.h"
#include "Playback/NowPlayingInfo.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <memory>

// D-Bus answers arrive as QDBusArgument for nested containers; this turns them into plain values.
inline QVariant plain(const QVariant &v) {
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(v.value<QDBusVariant>().variant());
    if (v.metaType() != QMetaType::fromType<QDBusArgument>())
        return v;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() == u"as")
        return qdbus_cast<QStringList>(arg);
    if (arg.currentSignature() == u"a{sv}") {
        QVariantMap m = qdbus_cast<QVariantMap>(arg);
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = plain(it.value());
        return m;
    }
    return v;
}

// Another connection on the session bus, calling the service under test as the desktop would.
class BusProbe {
public:
    bool openProbe() {
        probe = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe")));
        return probe->isConnected();
    }
    void closeProbe() {
        if (probe)
            QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        probe.reset();
    }

    // A blocking call from another thread, so this one keeps serving the service it calls.
    QDBusMessage call(const QString &iface, const QString &method, const QVariantList &args = {}) {
        auto answer = QtConcurrent::run([bus = *probe, svc = service, iface, method, args] {
            QDBusInterface i(svc, QString::fromLatin1(MprisService::objectPath), iface, bus);
            return i.callWithArgumentList(QDBus::Block, method, args);
        });
        EXPECT_TRUE(testutil::spinUntil([&] { return answer.isFinished(); }));
        // Signals the service sent before this answer are delivered by now; let them reach the log.
        QCoreApplication::processEvents();
        return answer.isFinished() ? answer.result() : QDBusMessage();
    }
    QDBusMessage player(const QString &method, const QVariantList &args = {}) {
        return call(MprisService::playerInterface, method, args);
    }
    QVariantMap all(const QString &iface = MprisService::playerInterface) {
        const QDBusMessage r =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), {iface});
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        if (r.arguments().isEmpty())
            return {};
        return plain(r.arguments().first()).toMap();
    }
    QVariant prop(const QString &name) { return all().value(name); }
    QVariantMap metadata() { return prop(QStringLiteral("Metadata")).toMap(); }
    QString artist() { return metadata().value("xesam:artist").toStringList().value(0); }
    void set(const QString &name, const QVariant &value) {
        const QDBusMessage r =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {QString::fromLatin1(MprisService::playerInterface), name, QVariant::fromValue(QDBusVariant(value))});
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    }
    void setPosition(qint64 uid, qint64 us) {
        player("SetPosition", {QVariant::fromValue(QDBusObjectPath(NowPlayingInfo::trackPath(uid))), qlonglong(us)});
    }

    std::unique_ptr<QDBusConnection> probe;
    QString service;
};
