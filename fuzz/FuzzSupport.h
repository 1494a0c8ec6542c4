#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** What every fuzz target shares: JUCE set up once for the process, the product folder moved
    into a scratch folder of its own (nothing a target does reaches the user's files), and the
    input as bytes, text and a file. */
namespace fuzzsupport
{
    /** Once per process, before the first input: JUCE's GUI initialiser (the processors need the
        message manager) and a fresh data root. */
    void initialise();

    /** The scratch folder of this process, inside its data root. */
    juce::File getScratchFolder();

    /** The input as text, decoded as the plug-ins decode what they read from a file or a reply
        (UTF-8 where it is valid, otherwise Windows-1252). */
    juce::String asText (const std::uint8_t* data, std::size_t size);

    /** Writes the input into `file`, replacing it; false when it could not be written. */
    bool writeInput (const juce::File& file, const std::uint8_t* data, std::size_t size);
}

/** Each target defines this: one input, any bytes. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
