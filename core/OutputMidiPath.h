#pragma once

#include <juce_core/juce_core.h>

/** Chooses the file for one variation an algorithm writes:
    outputFolder/<stem>_<shortName>[_<variantTag>]_<YYYYmmdd_HHMMSS>_<tag4><ext>, where the stem is
    the source name without extension (at most 20 characters, only "-", "_", letters and digits,
    "output" when nothing is left), tag4 the first four hex digits of a random number of the
    calling thread's own generator, and ext the source's extension (".mid" when it has none).

    When that file exists, "_2" ... "_9" are tried before the extension; "_9" is returned even when
    it exists. Creates nothing. Any thread except the audio thread (it looks at the disk).
*/
juce::File makeOutputMidiPath (const juce::File& outputFolder, const juce::String& sourceFileName,
                               const juce::String& shortName, const juce::String& variantTag);

/** The same naming with the time stamp and the random tag given: the clock- and random-free part,
    exposed so tests can make names collide. */
juce::File makeOutputMidiPathWith (const juce::File& outputFolder, const juce::String& sourceFileName,
                                   const juce::String& shortName, const juce::String& variantTag,
                                   const juce::String& stamp, const juce::String& tag4);
