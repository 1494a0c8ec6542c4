#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder under this test run's own temporary root, removed when it goes out of scope.

    Host processes get its "home" and "data" children as HOME and MELVANTA_DATA_ROOT, so nothing
    a plug-in writes lands in the real home folder.
*/
class HostScratchFolder
{
public:
    HostScratchFolder();
    ~HostScratchFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

    juce::File getHome() const { return folder.getChildFile ("home"); }
    juce::File getDataRoot() const { return folder.getChildFile ("data"); }

    /** The generator's log inside the data root. */
    juce::File getLogFile() const { return getDataRoot().getChildFile ("Melvanta/logs/Melvanta.log"); }

    /** The root every scratch folder of this run lives in; main removes it at the end. */
    static juce::File getRunRoot();

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (HostScratchFolder)
};
