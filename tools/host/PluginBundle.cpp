/*
 * Checks a VST3 bundle step by step, scans it and creates instances from the result. open() goes
 * from cheap path checks to loading the module, so each failure gets its own message. It stores
 * the first description found, and createInstance() builds from that, so a successful open() must
 * come first.
 */
#include "PluginBundle.h"

PluginBundle::PluginBundle()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
}

juce::Result PluginBundle::open (const juce::File& bundle)
{
    if (! bundle.exists())
        return juce::Result::fail ("bundle not found: " + bundle.getFullPathName());

    if (! bundle.hasFileExtension (".vst3"))
        return juce::Result::fail ("not a VST3 bundle (the name must end in .vst3): " + bundle.getFullPathName());

    // Index 0 is the VST3 format, the only one the constructor registers.
    auto* format = formatManager.getFormat (0);
    const auto path = bundle.getFullPathName();

    if (! format->fileMightContainThisPluginType (path))
        return juce::Result::fail ("not a VST3 bundle: " + path);

    // A bundle folder without the module for this platform inside would make JUCE's scanner
    // assert and return nothing: name the missing file instead.
    if (bundle.isDirectory())
    {
        // For example, Foo.vst3 must hold Contents/x86_64-linux/Foo.so.
        const auto module = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
        if (! module.existsAsFile())
            return juce::Result::fail ("the bundle holds no x86_64-linux module (" + module.getFullPathName() + ")");
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, path);

    numTypes = found.size();
    if (found.isEmpty())
        return juce::Result::fail ("no VST3 plug-in found in " + path + " (the module did not load or declares no audio effect class)");

    // Copied by value, because the array deletes its descriptions when open() returns.
    description = *found.getFirst();
    return juce::Result::ok();
}

std::unique_ptr<juce::AudioPluginInstance> PluginBundle::createInstance (double sampleRate, int blockSizeSamples, juce::String& error)
{
    error.clear();
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSizeSamples, error);

    // Makes sure a null result comes with a reason even when JUCE gives none.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}
