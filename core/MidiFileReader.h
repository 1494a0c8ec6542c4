#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** The one reader of standard MIDI files for every loader of the system.

    It accepts what the file format tells a reader to accept and JUCE's own reader refuses: chunks
    of unknown type (skipped wherever they stand), a header whose track count disagrees with the
    track chunks present, and a type-0 file with more than one track (read as a type-1 file). Events
    inside a track, running status included, are read by JUCE. What is really broken is refused
    with a clear message: no header, a damaged header, a chunk cut short by the end of the file.

    The time format comes back as the header gives it (0 and SMPTE included): whether a caller can
    use it is the caller's rule; ticksPerQuarter() says it in one place.

    Stateless; any thread except the audio thread (it allocates and reads files).
*/
struct MidiFileReadResult
{
    juce::MidiFile midi;
    int fileType = 0;        // the header's format word: 0, 1 or 2
    int skippedChunks = 0;   // chunks of unknown type that were passed over
    juce::String error;      // empty when the file was read

    bool wasRead() const noexcept { return error.isEmpty(); }

    /** The ticks per quarter note of the header, or 0 for a format of 0 or SMPTE frames. */
    int ticksPerQuarter() const noexcept;
};

namespace MidiFileReader
{
    /** The texts of a refusal. */
    inline constexpr const char* cannotOpen = "The MIDI file cannot be opened";
    inline constexpr const char* notMidi = "Not a MIDI file: no MThd header";
    inline constexpr const char* badHeader = "The MIDI file's header is damaged";
    inline constexpr const char* truncated = "The MIDI file is truncated: a chunk runs past its end";
    inline constexpr const char* tooLarge = "The MIDI file is too large";
    inline constexpr const char* unreadableTracks = "The MIDI file's tracks cannot be read";

    /** Reads bytes held in memory. createMatchingNoteOffs as juce::MidiFile::readFrom has it. */
    MidiFileReadResult read (const void* data, size_t numBytes, bool createMatchingNoteOffs = false);

    /** Reads the rest of a stream. */
    MidiFileReadResult read (juce::InputStream& stream, bool createMatchingNoteOffs = false);

    /** Reads a file; a file that is missing or cannot be opened gives cannotOpen. */
    MidiFileReadResult read (const juce::File& file, bool createMatchingNoteOffs = false);
}
