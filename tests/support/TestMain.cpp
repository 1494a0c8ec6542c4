#include "platform/CredentialStore.h"
#include "platform/ProductFolders.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before anything can ask for the product folder.
    platform::setUserDataRootForTesting (getTestRunRoot().getChildFile ("default-data-root"));

    // Keys stay in memory unless a test asks for the real keyring.
    platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore>());

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    getTestRunRoot().deleteRecursively();
    return result;
}
