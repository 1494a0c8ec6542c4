/*
 * Creates one temporary root per process and gives each scratch folder a unique child of it, with
 * home and data already in place.
 */
#include "HostScratchFolder.h"

juce::File HostScratchFolder::getRunRoot()
{
    // Built on the first call only; time plus a random number keeps parallel runs apart.
    static const juce::File root = [] {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("melvanta-host-tests-" + juce::String (juce::Time::currentTimeMillis())
                                         + "-" + juce::String (juce::Random().nextInt (1 << 30)));
        folder.createDirectory();
        return folder;
    }();
    return root;
}

HostScratchFolder::HostScratchFolder()
    : folder (getRunRoot().getNonexistentChildFile ("scratch", {}, false))
{
    folder.createDirectory();
    getHome().createDirectory();
    getDataRoot().createDirectory();
}

HostScratchFolder::~HostScratchFolder()
{
    folder.deleteRecursively();
}
