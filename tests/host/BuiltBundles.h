#pragma once

#include <juce_core/juce_core.h>

/** The four bundles of this build and the host program, at the paths CMake compiled in. */
enum class BuiltBundle
{
    master,
    masterInstrument,
    receiver,
    receiverInstrument
};

/** The .vst3 bundle folder (three levels above the module inside it). */
juce::File getBundle (BuiltBundle bundle);

/** The melvanta-host executable. */
juce::File getHostProgram();

/** A short name for test output: "Master", "MasterInstrument", ... */
juce::String getBundleLabel (BuiltBundle bundle);
