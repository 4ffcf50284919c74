#include "UI/Components/services/DownloadsPort.h"

namespace {
QCoro::Task<> quietly(QCoro::Task<> task, std::function<void()> done) {
    try {
        co_await std::move(task);
    } catch (...) {
        // A group whose tracks cannot be fetched keeps its stored songs; the screens show what is held.
    }
    done();
}
} // namespace

void DownloadsPort::refreshQuietly(std::function<void()> done) { quietly(refresh(), std::move(done)); }
