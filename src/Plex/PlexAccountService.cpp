/*
 * Answers each address from a text guarded by one mutex, using the default while that text is
 * empty; override() swaps both texts under a single lock.
 */
#include "Plex/PlexAccountService.h"

#include <mutex>

namespace {
std::mutex lock;
QString baseText;
QString pageText;
} // namespace

QUrl PlexAccountService::base() {
    std::lock_guard g(lock);
    return QUrl(baseText.isEmpty() ? defaultBase : baseText);
}

QUrl PlexAccountService::signInPage() {
    std::lock_guard g(lock);
    return QUrl(pageText.isEmpty() ? defaultSignInPage : pageText);
}

void PlexAccountService::override(const QString &base, const QString &signInPage) {
    std::lock_guard g(lock);
    baseText = base;
    pageText = signInPage;
}
