// Entry of every test binary: a GUI application (offscreen) so QML, timers and sockets work.
#include "Core/Connectivity.h"
#include "Core/MemorySecretStore.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every test binary gets a private home so no test touches the listener's files.
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUAVORA_HOME"))
        qputenv("QUAVORA_HOME", home.path().toUtf8());
    // No test reaches the listener's keychain; the keychain's own test asks for it by name.
    MemorySecretStore secrets;
    SecretStore::setStandard(&secrets);
    // Reachability changes only when a test applies one, whatever the machine's network does.
    Connectivity::setFollowSystem(false);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
