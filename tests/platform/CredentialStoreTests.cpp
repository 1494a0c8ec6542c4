#include "platform/CredentialStore.h"

#include <gtest/gtest.h>

// With no D-Bus session there is no Secret Service: storing is refused with a clear message and
// nothing is written anywhere else.
TEST (CredentialStore, withoutASecretServiceStoringIsRefusedWithAMessage)
{
    const juce::String previous (std::getenv ("DBUS_SESSION_BUS_ADDRESS") != nullptr ? std::getenv ("DBUS_SESSION_BUS_ADDRESS") : "");
    ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/melvanta-test-bus", 1);
    ::unsetenv ("DISPLAY");

    platform::setCredentialStoreForTesting (nullptr);
    auto keyring = platform::getCredentialStore();
    juce::String error;
    EXPECT_FALSE (keyring->store ("entry", "sk-SECRET-x", error));
    EXPECT_TRUE (error.contains ("keyring")) << error;
    EXPECT_FALSE (error.contains ("SECRET"));
    EXPECT_TRUE (keyring->lookup ("entry").isEmpty());

    platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore>());
    if (previous.isEmpty())
        ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    else
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", previous.toRawUTF8(), 1);
}
