#pragma once

#include "algorithms/DrumPatternTable.h"

#include <juce_core/juce_core.h>

#include <array>

/** The drum mapping of the band arranger's drum track as a small CSV file that users exchange:
    a comment line, the header "Instrument,Note,MIDI" and one line per instrument, CR LF line
    ends. The instruments, their order and their General MIDI notes are the drum-pattern
    algorithm's own table (drumInstruments). Pure functions, any thread.
*/
namespace DrumMappingFile
{
    using Notes = std::array<int, (size_t) numDrumInstruments>;

    constexpr int lowestNote = 24, highestNote = 83;   // C0 .. B4

    constexpr const char* commentLine = "# Melvanta Drum Mapping - only the MIDI column (3rd) is used on import";
    constexpr const char* headerLine = "Instrument,Note,MIDI";

    bool isValidNote (int note) noexcept;

    /** The General MIDI notes of the table. */
    Notes generalMidiNotes();

    /** "C1" for 36: pitch class (sharps) and note / 12 - 2. */
    juce::String noteName (int note);

    /** The whole file's text for these notes. */
    juce::String write (const Notes& notes);

    struct ReadResult
    {
        Notes notes {};              // `current` with every accepted row applied, in file order
        int count = 0;               // accepted rows (a later row for the same instrument counts too)
        juce::StringArray skipped;   // "line N: why" for each line that is neither comment, header nor empty
    };

    /** Reads a file's text leniently: lines split at CR, LF or CR LF; comments (#) skipped; the
        first field names the instrument exactly, the third (read like atol, trimmed, without
        wrapping a number too long for an int) gives its note, which must lie in lowestNote..highestNote. */
    ReadResult read (const juce::String& text, const Notes& current);

    /** A file's bytes as text: a byte-order mark is dropped, and the text ends at the first NUL. */
    juce::String textOf (const juce::MemoryBlock& bytes);

    /** What the import makes of a file's bytes: read (textOf (bytes), current). */
    ReadResult readBytes (const juce::MemoryBlock& bytes, const Notes& current);
}
