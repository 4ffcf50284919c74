/*
 * Keeps the process-wide store in one atomic pointer, which standard() fills with the keychain if
 * it is still null.
 */
#include "Core/SecretStore.h"
#include "Core/KeychainSecretStore.h"

#include <atomic>

namespace {
std::atomic<SecretStore *> g_standard{nullptr};
}

SecretStore *SecretStore::standard() {
    if (SecretStore *s = g_standard.load())
        return s;
    static KeychainSecretStore *keychain = new KeychainSecretStore; // lives for the process
    SecretStore *expected = nullptr;
    // Fails if another thread set a store meanwhile, so that one stays.
    g_standard.compare_exchange_strong(expected, keychain);
    return g_standard.load();
}

// After a null, the next standard() puts the same keychain object back.
void SecretStore::setStandard(SecretStore *store) { g_standard.store(store); }
