/*
 * Turns paths fixed at compile time into juce::File values and labels, so a test picks a bundle by
 * enum value and never has to search the disk for it.
 */
#include "BuiltBundles.h"

juce::File getBundle (BuiltBundle bundle)
{
    const char* modulePath = "";

    // No default label, so a compiler with switch warnings on can point out an enumerator that has
    // no path yet.
    switch (bundle)
    {
        case BuiltBundle::master: modulePath = MELVANTA_MASTER_MODULE; break;
        case BuiltBundle::masterInstrument: modulePath = MELVANTA_MASTER_INSTRUMENT_MODULE; break;
        case BuiltBundle::receiver: modulePath = MELVANTA_RECEIVER_MODULE; break;
        case BuiltBundle::receiverInstrument: modulePath = MELVANTA_RECEIVER_INSTRUMENT_MODULE; break;
    }

    // X.vst3/Contents/x86_64-linux/X.so
    return juce::File (modulePath).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File getHostProgram()
{
    return juce::File (MELVANTA_HOST_PROGRAM);
}

juce::String getBundleLabel (BuiltBundle bundle)
{
    switch (bundle)
    {
        case BuiltBundle::master: return "Master";
        case BuiltBundle::masterInstrument: return "MasterInstrument";
        case BuiltBundle::receiver: return "Receiver";
        case BuiltBundle::receiverInstrument: return "ReceiverInstrument";
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return "Unknown";
}
