/*
 * Builds file names for generated MIDI variations from the source name, two caller-given labels, a
 * time stamp and a random tag. makeOutputMidiPath supplies the clock and random parts, and
 * makeOutputMidiPathWith assembles the name and looks for one not yet on disk.
 */
#include "core/OutputMidiPath.h"

#include <random>

namespace
{
    // One generator per thread, so that threads writing variations at once share no state.
    juce::Random& threadRandom()
    {
        // Seeded once per thread, on its first call, from two draws that fill the upper and lower
        // half of the 64-bit seed.
        thread_local juce::Random random ([] {
            std::random_device device;
            return (juce::int64) (((juce::uint64) device() << 32) ^ (juce::uint64) device());
        }());
        return random;
    }
}

juce::File makeOutputMidiPathWith (const juce::File& outputFolder, const juce::String& sourceFileName,
                                   const juce::String& shortName, const juce::String& variantTag,
                                   const juce::String& stamp, const juce::String& tag4)
{
    const int lastDot = sourceFileName.lastIndexOfChar ('.');
    auto stem = lastDot >= 0 ? sourceFileName.substring (0, lastDot) : sourceFileName;
    // Cut to 20 characters first and filtered afterwards, so the stem can end up shorter: "My
    // Song.v2.mid" gives "MySongv2".
    stem = stem.substring (0, 20).retainCharacters ("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
    // Reached for a name such as ".mid", whose only dot is its first character.
    if (stem.isEmpty())
        stem = "output";

    // The extension keeps its dot, so it can be appended directly.
    const auto extension = lastDot >= 0 ? sourceFileName.substring (lastDot) : juce::String (".mid");

    auto base = stem + "_" + shortName;
    if (variantTag.isNotEmpty())
        base << "_" << variantTag;
    base << "_" << stamp << "_" << tag4;

    auto candidate = outputFolder.getChildFile (base + extension);
    for (int k = 2; k <= 9 && candidate.exists(); ++k)
        candidate = outputFolder.getChildFile (base + "_" + juce::String (k) + extension);
    return candidate;
}

juce::File makeOutputMidiPath (const juce::File& outputFolder, const juce::String& sourceFileName,
                               const juce::String& shortName, const juce::String& variantTag)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S");
    const auto tag4 = juce::String::toHexString ((juce::uint32) threadRandom().nextInt()).substring (0, 4);
    return makeOutputMidiPathWith (outputFolder, sourceFileName, shortName, variantTag, stamp, tag4);
}
