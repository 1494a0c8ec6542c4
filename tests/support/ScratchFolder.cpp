/*
 * Creates and deletes folders for tests under one root per run, and points the data root into
 * them.
 */
#include "tests/support/ScratchFolder.h"

#include "platform/ProductFolders.h"

juce::File getTestRunRoot()
{
    // The name is random, so a static keeps one root for all callers in the process.
    static const juce::File root = [] {
        auto folder = platform::getPrivateTempFolder().getChildFile ("tests-" + juce::String (juce::Time::currentTimeMillis())
                                                                     + "-" + juce::String (juce::Random().nextInt (1 << 30)));
        folder.createDirectory();
        return folder;
    }();
    return root;
}

ScratchFolder::ScratchFolder()
    : folder (getTestRunRoot().getNonexistentChildFile ("scratch", {}, false))
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}

ScopedDataRoot::ScopedDataRoot()
{
    platform::setUserDataRootForTesting (scratch.get());
}

// The root moves away before the scratch member deletes its folder.
ScopedDataRoot::~ScopedDataRoot()
{
    // Back to the run's own scratch root, never to the real home folder.
    platform::setUserDataRootForTesting (getTestRunRoot().getChildFile ("default-data-root"));
}
