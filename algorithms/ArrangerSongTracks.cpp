/*
 * Holds the song form and the note-level work behind the song tracks. MIDI files come in through
 * loadMergedNoteTrack, which brings their tracks to one common resolution; sections are then laid
 * out by shifting copies of those notes, and writeCombinedFile sorts a finished track and writes
 * it. Because the resolution is settled on reading, the later steps can add ticks without
 * converting them. The remaining functions turn energy into densities and mirror the motif theme
 * around its mean pitch.
 */
#include "algorithms/ArrangerSongTracks.h"

#include "core/MidiFileReader.h"
#include "core/OutputMidiPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arranger
{
    namespace
    {
        // Multiplies before dividing, in 64 bits, so that no precision is lost early: tick 240 at
        // 96 per quarter becomes 240 x 480 / 96 = 1200. The division drops fractions, so tick 961
        // at 960 per quarter becomes 480. ppq must not be 0.
        int toSongTicks (juce::int64 ticks, int ppq)
        {
            if (ppq == songTicksPerQuarter)
                return (int) ticks;
            const auto converted = ticks * songTicksPerQuarter / ppq;
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), converted);
        }

        int roundHalfToEven (double value)
        {
            // nearbyint follows the default rounding mode, which rounds halves to even.
            return (int) std::nearbyint (value);
        }
    }

    const std::array<SongSection, numSongSections>& getSongSections() noexcept
    {
        // The rows are positional and follow the field order of SongSection, so a field added in
        // the middle there shifts the values here. Build A, for example, has a companion at 30, a
        // "Root" bass at 30, no motif, drums at 50 without a preset, and the input itself.
        // Removing a row without lowering numSongSections would leave a last section with null
        // text pointers.
        static const std::array<SongSection, numSongSections> sections { {
            { "Intro A", false, 0, false, "", 0, true, true, 20, "", false },
            { "Intro B", false, 0, true, "Root", 15, false, true, 35, "", true },
            { "Build A", true, 30, true, "Root", 30, false, true, 50, "", true },
            { "Build B", true, 50, true, "Root", 50, false, true, 60, "", false },
            { "Drop A", true, 60, true, "Rolling 8th", 60, false, true, 80, "", true },
            { "Drop B", true, 80, true, "Rolling 8th", 80, false, true, 90, "", true },
            { "Break A", false, 0, true, "Root", 10, true, true, 0, "Snare only", false },
            { "Break B", true, 35, true, "Root", 30, true, true, 0, "Clap only", false },
            { "Drop2 A", true, 60, true, "Rolling 8th", 60, false, true, 80, "", true },
            { "Drop2 B", true, 80, true, "Rolling 8th", 80, false, true, 90, "", true },
        } };
        return sections;
    }

    float energyMultiplier (const juce::String& energy)
    {
        if (energy == "Low")
            return 0.6f;
        if (energy == "High")
            return 1.25f;
        return 1.0f;
    }

    int scaleSectionDensity (int value, float multiplier)
    {
        // With "High", 30 becomes 37.5 and rounds to 38, 50 becomes 62.5 and rounds to 62, and 90
        // becomes 112.5 and is limited to 100. A density of 0 stays 0 at any energy.
        const float scaled = (float) value * multiplier;
        return juce::jlimit (0, 100, roundHalfToEven ((double) scaled));
    }

    int averagePitch (const std::vector<MidiNote>& notes)
    {
        // Without this the division below would be 0 by 0, and the result could not be turned into
        // an int.
        if (notes.empty())
            return 0;

        juce::int64 sum = 0;
        for (const auto& note : notes)
            sum += note.pitch;
        // Pitches 60 and 61 average 60.5 and give 60, while 60 and 63 average 61.5 and give 62.
        return roundHalfToEven ((double) sum / (double) notes.size());
    }

    NoteTrack mirrorTheme (const NoteTrack& theme, int meanPitch)
    {
        // Works on a copy, since the other motif sections still need the theme as it was. Around a
        // mean of 60, pitch 67 becomes 53; around 84, pitch 60 would become 108 and is limited to
        // 96.
        auto mirrored = theme;
        for (auto& note : mirrored.notes)
            note.pitch = juce::jlimit (36, 96, 2 * meanPitch - note.pitch);
        return mirrored;
    }

    NoteTrack loadMergedNoteTrack (const juce::File& file)
    {
        NoteTrack merged;
        merged.ticksPerQuarter = songTicksPerQuarter;

        const auto read = MidiFileReader::read (file);
        // The early return still carries the song's resolution, so callers can use the empty track
        // like any other.
        if (! read.wasRead())
            return merged;
        const auto& midi = read.midi;

        // JUCE reports SMPTE time as a negative format. The fallback also keeps toSongTicks from
        // dividing by 0.
        const int ppq = midi.getTimeFormat() >= 1 ? (int) midi.getTimeFormat() : songTicksPerQuarter;

        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            const auto track = fromJuce (*midi.getTrack (t), ppq);

            for (auto note : track.notes)
            {
                note.startTick = toSongTicks (note.startTick, ppq);
                note.durationTicks = toSongTicks (note.durationTicks, ppq);
                merged.notes.push_back (note);
            }

            // Only the first track with tempos counts, so that two tempo maps are never mixed in
            // one list.
            if (merged.tempos.empty() && ! track.tempos.empty())
            {
                for (auto tempo : track.tempos)
                {
                    tempo.tick = toSongTicks (tempo.tick, ppq);
                    merged.tempos.push_back (tempo);
                }
            }

            merged.hasDrumChannel = merged.hasDrumChannel || track.hasDrumChannel;
            merged.lengthTicks = std::max (merged.lengthTicks, toSongTicks (track.lengthTicks, ppq));
        }
        return merged;
    }

    void appendShiftedNotes (std::vector<MidiNote>& notes, const NoteTrack& track, int offsetTicks)
    {
        // Takes notes only; the tempos and the length of the source track are left for the caller
        // to set.
        notes.reserve (notes.size() + track.notes.size());
        for (auto note : track.notes)
        {
            note.startTick += offsetTicks;
            notes.push_back (note);
        }
    }

    AlgorithmResult writeCombinedFile (const NoteTrack& track, const juce::File& outputFolder,
                                       const juce::String& sourceFileName, const juce::String& trackName)
    {
        AlgorithmResult result;
        result.name = trackName;

        const auto target = makeOutputMidiPath (outputFolder, sourceFileName, "Band", trackName);

        // Notes arrive section by section and may overlap or come from several merged tracks, so
        // they are not in time order yet. The stable sort keeps notes with equal starts, such as
        // those of a chord, in the order they were added.
        auto sorted = track;
        std::stable_sort (sorted.notes.begin(), sorted.notes.end(),
                          [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (sorted.ticksPerQuarter);
        midi.addTrack (toJuce (sorted));

        // A non-empty text means failure. The output path is filled in only after this test, so a
        // failed result carries none.
        if (writeAlgorithmMidiFile (midi, target).isNotEmpty())
        {
            result.errorMessage = "Failed to write combined " + trackName;
            return result;
        }

        result.outputPath = target.getFullPathName();
        result.success = true;
        return result;
    }
}
