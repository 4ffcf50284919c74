/*
 * Turns a termination signal into a normal quit: the handler only writes one byte to a socket
 * pair, and a notifier on the other end logs and quits from the event loop, where Qt calls are
 * allowed.
 */
#include "Core/QuitOnSignal.h"
#include "Core/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_sigFd[2] = {-1, -1};
void onSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(g_sigFd[0], &c, 1); // async-signal-safe hand-off to the event loop
}
} // namespace

namespace QuitOnSignal {

void install() {
    auto *app = QCoreApplication::instance();
    // A descriptor already set means an earlier call did the work.
    if (!app || g_sigFd[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigFd) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_sigFd[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char c;
        [[maybe_unused]] auto n = ::read(g_sigFd[1], &c, 1);
        Log::i(QStringLiteral("app"), QStringLiteral("stopping on signal"));
        QCoreApplication::quit();
    });
    // Handlers come last, so they find the socket pair ready.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}

} // namespace QuitOnSignal
