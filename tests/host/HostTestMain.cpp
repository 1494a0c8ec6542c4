// The host tests' own main: the tests start host processes and read what they leave behind; a
// few also build the generator's processor or editor in this process. They need no shared test
// support beyond a scratch root of their own.

#include "HostScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Anything this process or a child looks up under HOME or the data root stays in scratch,
    // even a child started without the environment HostProcess gives it.
    const auto root = HostScratchFolder::getRunRoot();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("MELVANTA_DATA_ROOT", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    root.deleteRecursively();
    return result;
}
