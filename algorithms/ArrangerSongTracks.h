#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "core/NoteTrack.h"

#include <array>
#include <vector>

/** One section of the band arranger's song form: which of the five tracks sound in it and how. */
struct SongSection
{
    const char* name;
    bool companion;         // melody for a chord input, chords for a melody input
    int companionDensity;   // before energy scaling; only the melody member takes it
    bool bass;
    const char* bassPattern;   // used when the caller's bass choice is "Mixed"
    int bassDensity;
    bool motif;
    bool drums;
    int drumDensity;
    const char* drumPreset;   // empty for none
    bool original;            // the input itself repeats in this section
};

/** The parts of a band-arranged song: the fixed section form, the density scaling, the motif
    theme's mirror image, and reading, shifting and writing the song tracks. A song track is a
    NoteTrack at 480 ticks per quarter note, whatever the resolution of the files it was built from.

    Constant data and free functions; any thread except the audio thread (the file functions read
    and write files).
*/
namespace arranger
{
    constexpr int songTicksPerQuarter = 480;
    constexpr int songBarTicks = 4 * songTicksPerQuarter;
    constexpr int numSongSections = 10;

    /** The ten sections in playing order. */
    const std::array<SongSection, numSongSections>& getSongSections() noexcept;

    /** 0.6 for "Low", 1.25 for "High", 1.0 for any other text. */
    float energyMultiplier (const juce::String& energy);

    /** value x multiplier in single precision, rounded half to even, limited to 0 ... 100. */
    int scaleSectionDensity (int value, float multiplier);

    /** The mean pitch of the notes rounded half to even; 0 without notes. */
    int averagePitch (const std::vector<MidiNote>& notes);

    /** The theme turned upside down around its rounded mean pitch: p becomes 2 x mean - p,
        limited to 36 ... 96; times and lengths stay. */
    NoteTrack mirrorTheme (const NoteTrack& theme, int meanPitch);

    /** All tracks of a MIDI file in one track at 480 ticks per quarter note: notes in track order
        (not sorted), the first tempo map found, the drum flag of any track, the longest length.
        A time division below 1 (SMPTE or 0) reads as 480. Empty when the file cannot be read. */
    NoteTrack loadMergedNoteTrack (const juce::File& file);

    /** Appends copies of the track's notes to notes, each start moved by offsetTicks. */
    void appendShiftedNotes (std::vector<MidiNote>& notes, const NoteTrack& track, int offsetTicks);

    /** Writes one song track as a format-1 file with one track at the track's resolution, named
        like every band file, notes sorted by start (stably). On failure the error is
        "Failed to write combined " + trackName and no file is left behind. */
    AlgorithmResult writeCombinedFile (const NoteTrack& track, const juce::File& outputFolder,
                                       const juce::String& sourceFileName, const juce::String& trackName);
}
