/*
 * Chooses an interval motif, walks it over the onsets as pitches, and reduces the resulting notes
 * to one at a time. The motif's steps are added to the pitch last written, not to an ideal line,
 * so each scale snap or octave shift carries into the notes after it. The list of used names is
 * the only state that lasts between choices, and the caller owns it. keepTopNotePerOnset belongs
 * after the walk, since walkMotif writes a note for each onset, duplicates included, and its
 * lengths may overlap.
 */
#include "algorithms/Chord2MelodyMotifs.h"

#include "algorithms/Chord2MelodyLines.h"

#include <algorithm>
#include <cstdlib>

namespace chord2melody
{
    namespace
    {
        int pitchClassOf (int value) { return ((value % 12) + 12) % 12; }

        // The strict comparison keeps the earliest entry on a tie, and an empty list gives
        // nullptr.
        const MotifPatternEntry* smallestDrift (const std::vector<const MotifPatternEntry*>& entries, int onsetCount)
        {
            const MotifPatternEntry* best = nullptr;
            for (auto* entry : entries)
                if (best == nullptr || motifDrift (*entry, onsetCount) < motifDrift (*best, onsetCount))
                    best = entry;
            return best;
        }

        // Adding 11 rounds the octave count up: 41 with a low note of 48 rises one octave to 53,
        // and 90 with a high note of 72 falls two to 66. In a range narrower than an octave the
        // result can still lie outside: 55 in 60 to 64 goes up to 67 and back to 55.
        int foldIntoRange (int pitch, int lowNote, int highNote)
        {
            if (pitch < lowNote)
                pitch += 12 * ((lowNote - pitch + 11) / 12);
            if (pitch > highNote)
                pitch -= 12 * ((pitch - highNote + 11) / 12);
            return pitch;
        }

        // Tries one octave up, then one down, and moves only if that stays in range and is
        // strictly nearer. With 70 before it and a high note of 72, 60 becomes 72.
        int nearestOctaveTo (int pitch, int previous, int lowNote, int highNote)
        {
            if (pitch + 12 <= highNote && std::abs (pitch + 12 - previous) < std::abs (pitch - previous))
                return pitch + 12;
            if (pitch - 12 >= lowNote && std::abs (pitch - 12 - previous) < std::abs (pitch - previous))
                return pitch - 12;
            return pitch;
        }
    }

    // The result points into the library, which must outlive it. Names identify motifs, so entries
    // sharing a name count as used together.
    const MotifPatternEntry* chooseMelodicMotif (const std::vector<MotifPatternEntry>& library, int onsetCount,
                                                 juce::StringArray& usedNames, SeededRandom& random)
    {
        std::vector<const MotifPatternEntry*> unused;
        std::vector<const MotifPatternEntry*> all;
        for (const auto& entry : library)
        {
            if (entry.count <= 0)
                continue;
            all.push_back (&entry);
            if (! usedNames.contains (entry.name))
                unused.push_back (&entry);
        }

        std::vector<const MotifPatternEntry*> candidates;
        for (auto* entry : unused)
            if (motifDrift (*entry, onsetCount) <= 6)
                candidates.push_back (entry);

        const MotifPatternEntry* chosen = nullptr;
        if (! candidates.empty())
        {
            chosen = candidates[(size_t) random.nextInt (0, (int) candidates.size() - 1)];
        }
        else if (! unused.empty())
        {
            chosen = smallestDrift (unused, onsetCount);
        }
        else
        {
            // Clearing first means that the new round's list holds just the motif taken now.
            usedNames.clear();
            chosen = smallestDrift (all, onsetCount);
        }

        if (chosen != nullptr)
            usedNames.add (chosen->name);
        return chosen;
    }

    std::vector<MidiNote> walkMotif (const std::vector<int>& onsets, const std::vector<ChordSpan>& chords,
                                     const MotifPatternEntry& motif, const ScaleChoice& scale,
                                     int lowNote, int highNote, double noteLength, int ticksPerQuarter,
                                     SeededRandom& random)
    {
        std::vector<MidiNote> notes;
        if (chords.empty())
            return notes;

        auto root = chords.front().root;
        const auto middle = (lowNote + highNote) / 2;
        // For the range 48 to 72 the middle is 60, so root 0 starts the walk at 54 and root 11 at
        // 65.
        auto previous = pitchClassOf (root) + middle - 6;
        int stepIndex = 0;

        for (size_t j = 0; j < onsets.size(); ++j)
        {
            const auto onset = onsets[j];
            const auto* chord = findChordAt (chords, onset);
            // An onset that no chord covers falls back to the first chord's root, which can itself
            // trigger a root motion.
            const auto chordRoot = chord != nullptr ? chord->root : chords.front().root;

            auto pitch = previous;
            if (chordRoot != root)
            {
                // For roots from 0 to 11 this gives a motion of -6 to 6: from 0 to 7 moves down 5,
                // from 11 to 0 moves up 1.
                auto motion = chordRoot - root;
                if (motion > 6)
                    motion -= 12;
                if (motion < -6)
                    motion += 12;
                pitch += motion;
                root = chordRoot;
            }

            // The step index runs on across chord changes and wraps at the motif's end: with three
            // steps, notes 2 to 4 take steps 0 to 2 and note 5 takes step 0 again.
            if (j > 0 && motif.count > 0)
                pitch += motif.steps[stepIndex++ % motif.count];

            // Snapping comes first because it may leave the range; the octave moves after it keep
            // the pitch class and so the scale. The final clamp acts when the range is narrower
            // than an octave, and there it may leave the scale.
            pitch = nearestScalePitch (pitch, scale);
            pitch = foldIntoRange (pitch, lowNote, highNote);
            pitch = nearestOctaveTo (pitch, previous, lowNote, highNote);
            pitch = std::min (std::max (pitch, lowNote), highNote);

            const auto duration = drawNoteDuration (onsets, j, noteLength, ticksPerQuarter, random);
            const auto velocity = random.nextInt (80, 100);
            notes.push_back ({ pitch, onset, duration, velocity, 0 });
            previous = pitch;
        }
        return notes;
    }

    void keepTopNotePerOnset (std::vector<MidiNote>& notes)
    {
        if (notes.size() < 2)
            return;

        // The stable sort lets the first of several equally high notes win, and it puts equal
        // starts side by side, so comparing with the last kept note is enough.
        std::stable_sort (notes.begin(), notes.end(),
                          [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });

        std::vector<MidiNote> kept;
        kept.reserve (notes.size());
        for (const auto& note : notes)
        {
            if (! kept.empty() && kept.back().startTick == note.startTick)
            {
                // The whole note is replaced, so the higher one brings its own length and
                // velocity.
                if (note.pitch > kept.back().pitch)
                    kept.back() = note;
                continue;
            }
            kept.push_back (note);
        }

        // Starts are now distinct and ascending, so each distance is at least 1. A note of 480
        // ticks whose successor starts 240 later is cut to 240; the last note keeps its length.
        for (size_t i = 0; i + 1 < kept.size(); ++i)
        {
            const auto distance = kept[i + 1].startTick - kept[i].startTick;
            if (kept[i].durationTicks > distance)
                kept[i].durationTicks = distance < 2 ? 1 : distance;
        }
        notes = std::move (kept);
    }
}
