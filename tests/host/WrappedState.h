#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/** A state file as melvanta-host writes it: the hosted instance's state, whose component chunk
    carries the plug-in's own state (our MelvantaState, then what the VST3 wrapper adds). Test
    thread. */
struct WrappedState
{
    std::unique_ptr<juce::XmlElement> outer;
    juce::MemoryBlock chunk;
    size_t innerStart = 0, innerSize = 0;

    static std::optional<WrappedState> read (const juce::File& file);

    std::unique_ptr<juce::XmlElement> getMelvantaState() const;

    /** The same file with the plug-in's own state replaced. */
    bool writeWith (const juce::XmlElement& melvantaState, const juce::File& file) const;

    /** A state file for the host to load whose component chunk is `pluginState` as it is (for a
        plug-in whose state is not XML, such as the receiver's name and id). */
    static bool writeRaw (const juce::MemoryBlock& pluginState, const juce::File& file);
};
