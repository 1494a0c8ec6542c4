#pragma once

#include "HostCommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The JSON the host prints: one object per command on stdout, so that a test can parse the
    whole output with juce::JSON::parse. Message thread.
*/
namespace JsonReport
{
    /** "stereo", "mono", "disabled", or JUCE's description of any other channel set. */
    juce::String layoutName (const juce::AudioChannelSet& set);

    /** Identity as the host's scan describes it, plus MIDI flags and buses of the live instance. */
    juce::var describePlugin (const juce::PluginDescription& description, juce::AudioPluginInstance& instance);

    /** Each bus of one direction: name, default channel count, enabled by default, current layout. */
    juce::var describeBuses (juce::AudioProcessor& processor, bool isInput);

    /** [{ "sample": 480, "bytes": "903C64" }, ...] */
    juce::var describeMidi (const std::vector<TimedMidiMessage>& events);

    /** Writes the value as JSON on stdout, followed by a newline. */
    void print (const juce::var& value);

    /** A fresh object to fill with setProperty. */
    juce::DynamicObject::Ptr makeObject();
}
