/*
 * Cuts a track's notes into units that a shuffle can move, and labels units by their pitch
 * content. chooseTrackUnits decides what kind of track it has and calls one segmenting function:
 * by bars, by clusters of close onsets, by gaps between onsets, or by chord times supplied by the
 * caller. The segmenting functions work on copies of the notes and keep no state between calls.
 * Sums of ticks are made in 64 bits and brought back to int by toTick. Labelling is a separate
 * step, meant for units that did not get a label from a supplied chord.
 */
#include "algorithms/ChordMelodyShuffleAnalysis.h"

#include "core/PluginLogger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace chord_melody_shuffle
{
    juce::int64 noteEnd (const MidiNote& note)
    {
        // Widened before the addition, so a late start plus a long duration cannot overflow an
        // int.
        return (juce::int64) note.startTick + note.durationTicks;
    }

    int toTick (juce::int64 ticks)
    {
        // Ticks outside the int range are clamped to its nearest end instead of wrapping round.
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), ticks);
    }

    juce::int64 latestEnd (const std::vector<MidiNote>& notes, juce::int64 atLeast)
    {
        // atLeast is a floor and also the result for an empty list.
        auto latest = atLeast;
        for (const auto& note : notes)
            latest = std::max (latest, noteEnd (note));
        return latest;
    }

    namespace
    {
        // Stable, so that notes of equal start keep their track order and one input gives one result.
        std::vector<MidiNote> sortedByStart (std::vector<MidiNote> notes)
        {
            std::stable_sort (notes.begin(), notes.end(),
                              [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
            return notes;
        }

        bool isDrumKitPitch (int pitch)
        {
            static const std::set<int> kit { 35, 36, 38, 40, 41, 42, 43, 44, 45, 46, 47, 49, 51, 57 };
            return kit.count (pitch) > 0;
        }

        juce::String makeLabel (int index)
        {
            // Single characters as long as they stay within the first 128 codes; past that (more than
            // 63 distinct contents in one track) a numbered label keeps them distinct and printable.
            constexpr int singleCharacterLabels = 63;
            // A numbered label has at least two characters and so cannot equal a single-character
            // one: index 0 gives "A", index 63 gives "#63".
            if (index < singleCharacterLabels)
                return juce::String::charToString ((juce::juce_wchar) ('A' + index));
            return "#" + juce::String (index);
        }

        std::vector<ShuffleUnit> groupRunsByBar (const std::vector<MidiNote>& sorted, int ticksPerQuarter, bool wholeBars)
        {
            // A bar is taken as four quarter notes; the track's time signatures are not consulted.
            // At 480 ticks per quarter that is 1920 ticks.
            const auto barTicks = (juce::int64) 4 * ticksPerQuarter;
            std::vector<ShuffleUnit> units;
            juce::int64 currentBar = -1;

            for (const auto& note : sorted)
            {
                const auto bar = note.startTick / barTicks;
                // Opens a unit whenever the bar number changes. This relies on sorted input, since
                // unsorted notes could open the same bar twice. Bars in which no note starts
                // produce no unit.
                if (units.empty() || bar != currentBar)
                {
                    currentBar = bar;
                    ShuffleUnit unit;
                    // With wholeBars a unit covers its full bar: a note at tick 2000 with bars of
                    // 1920 opens the unit 1920 to 3840. Otherwise the unit starts at its first
                    // note.
                    unit.startTick = wholeBars ? toTick (bar * barTicks) : note.startTick;
                    unit.endTick = wholeBars ? toTick ((bar + 1) * barTicks) : 0;
                    units.push_back (std::move (unit));
                }

                auto& unit = units.back();
                unit.notes.push_back (note);
                // Overwritten for each note, so the unit ends with the note that starts last, even
                // if an earlier one rings longer.
                if (! wholeBars)
                    unit.endTick = toTick (noteEnd (note));
            }
            return units;
        }

        TrackKind classifyByOnsets (const std::vector<MidiNote>& notes)
        {
            // With at least two notes past this point, the divisor of the ratio below cannot be
            // zero.
            if (notes.size() <= 1)
                return TrackKind::phrases;

            std::vector<int> starts;
            starts.reserve (notes.size());
            for (const auto& note : notes)
                starts.push_back (note.startTick);
            std::sort (starts.begin(), starts.end());

            // An absolute tick window, whatever the resolution.
            constexpr juce::int64 simultaneousTicks = 24;
            int closePairs = 0;
            // Counts neighbouring onsets that nearly coincide. Four three-note chords have 11
            // neighbouring pairs, of which 8 are close, so the ratio is 0.73 and the track is
            // classed as chords.
            for (size_t i = 1; i < starts.size(); ++i)
                if ((juce::int64) starts[i] - starts[i - 1] <= simultaneousTicks)
                    ++closePairs;

            const auto ratio = (double) closePairs / (double) (starts.size() - 1);
            // The limit itself still means phrases, for example 3 close pairs out of 10.
            return ratio > 0.3 ? TrackKind::chords : TrackKind::phrases;
        }
    }

    juce::String getTrackKindName (TrackKind kind)
    {
        switch (kind)
        {
            case TrackKind::drums: return "drums";
            case TrackKind::chords: return "chords";
            case TrackKind::bars: return "bars";
            case TrackKind::phrases: return "phrases";
        }
        return {};
    }

    TrackUnits chooseTrackUnits (const NoteTrack& track, int ticksPerQuarter, ShuffleMode mode,
                                 const std::vector<PrecomputedChordSegment>& precomputedChords, double chordTempo)
    {
        TrackUnits chosen;

        // Tested before the precomputed chords, so a drum track in automatic mode is cut by bars
        // even when chords were supplied. An explicit mode skips drum detection.
        if (mode == ShuffleMode::automatic && isDrumTrack (track, ticksPerQuarter))
        {
            chosen.kind = TrackKind::drums;
            chosen.units = segmentByBars (track, ticksPerQuarter);
            mergeShortSegments (chosen.units, ticksPerQuarter);
            return chosen;
        }

        // Supplied chords take precedence over an explicit mode, be it bars or phrases.
        if (! precomputedChords.empty())
        {
            chosen.kind = TrackKind::chords;
            chosen.fromPrecomputedChords = true;
            chosen.units = segmentByPrecomputedChords (track, ticksPerQuarter, precomputedChords, chordTempo);
            return chosen;
        }

        switch (mode)
        {
            case ShuffleMode::bars: chosen.kind = TrackKind::bars; break;
            case ShuffleMode::chords: chosen.kind = TrackKind::chords; break;
            case ShuffleMode::phrases: chosen.kind = TrackKind::phrases; break;
            case ShuffleMode::automatic: chosen.kind = classifyByOnsets (track.notes); break;
        }

        // The drums case is empty because drum tracks have already returned above; it is listed to
        // keep the switch complete.
        switch (chosen.kind)
        {
            case TrackKind::bars: chosen.units = segmentByBars (track, ticksPerQuarter); break;
            case TrackKind::chords: chosen.units = segmentByChords (track, ticksPerQuarter); break;
            case TrackKind::phrases: chosen.units = segmentByPhrases (track, ticksPerQuarter); break;
            case TrackKind::drums: break;
        }
        return chosen;
    }

    bool isDrumTrack (const NoteTrack& track, int ticksPerQuarter)
    {
        if (track.notes.empty())
            return false;

        std::set<int> pitches;
        int shortNotes = 0;
        int kitNotes = 0;
        for (const auto& note : track.notes)
        {
            pitches.insert (note.pitch);
            if (note.durationTicks < ticksPerQuarter)
                ++shortNotes;
            if (isDrumKitPitch (note.pitch))
                ++kitNotes;
        }

        const auto count = (double) track.notes.size();
        // All three conditions must hold, and both shares are strict. Of ten notes on up to six
        // pitches, at least seven must be shorter than a quarter note and at least six must be kit
        // pitches. The MIDI channel plays no part.
        return pitches.size() <= 6 && shortNotes > 0.6 * count && kitNotes > 0.5 * count;
    }

    std::vector<ShuffleUnit> segmentByBars (const NoteTrack& track, int ticksPerQuarter)
    {
        // A resolution of 0 would make the bar length 0 and lead to a division by zero in
        // groupRunsByBar.
        if (ticksPerQuarter <= 0)
            return {};
        return groupRunsByBar (sortedByStart (track.notes), ticksPerQuarter, true);
    }

    std::vector<ShuffleUnit> segmentByChords (const NoteTrack& track, int ticksPerQuarter)
    {
        const auto sorted = sortedByStart (track.notes);
        // A sixteenth note, or 120 ticks at 480 per quarter. It is measured from the first note of
        // the cluster, not from the previous note, so a run of quick notes cannot stretch a
        // cluster without limit: onsets 0, 100 and 130 split before 130.
        const auto clusterWindowTicks = (juce::int64) (ticksPerQuarter / 4);

        std::vector<ShuffleUnit> units;
        std::vector<MidiNote> loose;

        auto closeCluster = [&] (std::vector<MidiNote>& cluster) {
            // A single note is no chord. It waits in loose until the next real cluster closes or
            // the track ends.
            if (cluster.size() < 2)
            {
                loose.insert (loose.end(), cluster.begin(), cluster.end());
                return;
            }

            ShuffleUnit unit;
            unit.startTick = cluster.front().startTick;
            unit.notes = cluster;

            if (! loose.empty())
            {
                // Loose notes before the first chord act as its pickup and pull its start back.
                // Later ones go to the chord before them: with chords at 0 and 960 and a single
                // note at 480, the note joins the first chord.
                if (units.empty())
                {
                    unit.startTick = std::min (unit.startTick, loose.front().startTick);
                    unit.notes.insert (unit.notes.begin(), loose.begin(), loose.end());
                }
                else
                {
                    auto& previous = units.back().notes;
                    previous.insert (previous.end(), loose.begin(), loose.end());
                }
                loose.clear();
            }
            units.push_back (std::move (unit));
        };

        std::vector<MidiNote> cluster;
        for (const auto& note : sorted)
        {
            if (! cluster.empty() && (juce::int64) note.startTick - cluster.front().startTick > clusterWindowTicks)
            {
                closeCluster (cluster);
                cluster.clear();
            }
            cluster.push_back (note);
        }
        // The loop closes a cluster only when a later note arrives, so the last one is closed
        // here.
        if (! cluster.empty())
            closeCluster (cluster);

        // Notes left after the last chord join it. A track without any chord becomes one unit,
        // which is too few to shuffle.
        if (! loose.empty())
        {
            if (units.empty())
            {
                ShuffleUnit unit;
                unit.startTick = loose.front().startTick;
                unit.notes = loose;
                units.push_back (std::move (unit));
            }
            else
            {
                auto& last = units.back().notes;
                last.insert (last.end(), loose.begin(), loose.end());
            }
        }

        // Ends can be set only now that all starts are final. Each unit reaches to the start of
        // the next, leaving no gaps, and the last one reaches to its latest note end.
        for (size_t i = 0; i + 1 < units.size(); ++i)
            units[i].endTick = units[i + 1].startTick;
        if (! units.empty())
            units.back().endTick = toTick (latestEnd (units.back().notes, units.back().startTick));

        return units;
    }

    std::vector<ShuffleUnit> segmentByPhrases (const NoteTrack& track, int ticksPerQuarter)
    {
        const auto sorted = sortedByStart (track.notes);
        if (sorted.empty())
            return {};

        // Up to three notes are kept together as one phrase, without looking for gaps.
        if (sorted.size() <= 3)
        {
            ShuffleUnit unit;
            unit.startTick = sorted.front().startTick;
            unit.endTick = toTick (noteEnd (sorted.back()));
            unit.notes = sorted;
            return { unit };
        }

        // Gaps run from onset to onset, so a long held note counts as a gap even without silence
        // after it.
        double gapSum = 0.0;
        juce::int64 largestGap = 0;
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            const auto gap = (juce::int64) sorted[i].startTick - sorted[i - 1].startTick;
            gapSum += (double) gap;
            largestGap = std::max (largestGap, gap);
        }
        const auto meanGap = gapSum / (double) (sorted.size() - 1);

        juce::int64 thresholdTicks = 0;
        // The threshold follows the density of the track. At 480 ticks per quarter, a largest gap
        // above 1920 with a mean of 400 gives max (600, 480) = 600. Without such a gap, a mean of
        // 200 is below 240 and gives 500, and a mean of 300 gives max (600, 240) = 600.
        if (largestGap > (juce::int64) 4 * ticksPerQuarter)
            thresholdTicks = std::max ((juce::int64) (1.5 * meanGap), (juce::int64) ticksPerQuarter);
        else if ((double) (ticksPerQuarter / 2) > meanGap)
            thresholdTicks = (juce::int64) (2.5 * meanGap);
        else
            thresholdTicks = std::max ((juce::int64) (2.0 * meanGap), (juce::int64) (ticksPerQuarter / 2));

        std::vector<ShuffleUnit> units;
        ShuffleUnit phrase;
        phrase.startTick = sorted.front().startTick;
        phrase.notes.push_back (sorted.front());

        for (size_t i = 1; i < sorted.size(); ++i)
        {
            const auto& note = sorted[i];
            if ((juce::int64) note.startTick - sorted[i - 1].startTick > thresholdTicks)
            {
                // A phrase includes the pause after it, up to the first note of the next phrase.
                phrase.endTick = note.startTick;
                units.push_back (std::move (phrase));
                // phrase was moved from, so it is reset before it collects notes again.
                phrase = {};
                phrase.startTick = note.startTick;
            }
            phrase.notes.push_back (note);
        }
        phrase.endTick = toTick (noteEnd (phrase.notes.back()));
        units.push_back (std::move (phrase));

        // A track without a clear gap is cut by bars instead, so that there may still be something
        // to reorder. These units span their notes rather than full bars.
        if (units.size() <= 1 && ticksPerQuarter > 0)
            return groupRunsByBar (sorted, ticksPerQuarter, false);
        return units;
    }

    std::vector<ShuffleUnit> segmentByPrecomputedChords (const NoteTrack& track, int ticksPerQuarter,
                                                         const std::vector<PrecomputedChordSegment>& chords,
                                                         double chordTempo)
    {
        // Converts seconds to ticks, taking 120 BPM if no tempo is given. At 120 BPM and 480 ticks
        // per quarter a second is 960 ticks, so 1.5 s becomes tick 1440.
        const auto ticksPerSecond = (chordTempo > 0.0 ? chordTempo : 120.0) / 60.0 * ticksPerQuarter;

        // Times outside the tick range (or not numbers at all) cannot name a span of this track.
        auto toChordTick = [ticksPerSecond] (double seconds, juce::int64& tick) {
            const auto ticks = std::round (seconds * ticksPerSecond);
            if (! std::isfinite (ticks) || std::abs (ticks) > (double) std::numeric_limits<int>::max())
                return false;
            tick = (juce::int64) ticks;
            return true;
        };

        std::vector<ShuffleUnit> units;
        for (size_t j = 0; j < chords.size(); ++j)
        {
            const auto& chord = chords[j];
            juce::int64 startTick = 0, endTick = 0;
            // Chords with an unusable time, or with no length after rounding, are skipped.
            if (! toChordTick (chord.startTime, startTick) || ! toChordTick (chord.endTime, endTick) || endTick <= startTick)
                continue;

            ShuffleUnit unit;
            unit.startTick = (int) startTick;
            unit.endTick = (int) endTick;
            // The position in the list makes each label unique, even when the same chord returns.
            // Skipped chords leave holes in this numbering.
            unit.label = juce::String (chord.root) + chord.type + "_" + juce::String ((int) j);

            // Notes are cut at the chord borders, and one that rings across a border appears in
            // both units. With chords at 0 to 960 and 960 to 1920, a note at 480 of length 960
            // becomes one piece at 480 and another at 960, each 480 long. A note that touches no
            // chord is left out.
            for (const auto& note : track.notes)
            {
                auto copy = note;
                if (note.startTick >= startTick && note.startTick < endTick)
                {
                    copy.durationTicks = toTick (std::min ((juce::int64) note.durationTicks, endTick - note.startTick));
                }
                else if (note.startTick < startTick && noteEnd (note) > startTick)
                {
                    copy.startTick = (int) startTick;
                    copy.durationTicks = toTick (std::min (noteEnd (note), endTick) - startTick);
                }
                else
                {
                    continue;
                }

                if (copy.durationTicks > 0)
                    unit.notes.push_back (copy);
            }

            if (! unit.notes.empty())
                units.push_back (std::move (unit));
        }

        // Merging joins neighbours in the list, so the units must be in time order first.
        std::stable_sort (units.begin(), units.end(),
                          [] (const ShuffleUnit& a, const ShuffleUnit& b) { return a.startTick < b.startTick; });
        mergeShortSegments (units, ticksPerQuarter);
        units.erase (std::remove_if (units.begin(), units.end(),
                                     [] (const ShuffleUnit& u) { return u.notes.empty() || u.endTick <= u.startTick; }),
                     units.end());

        PluginLogger::getInstance().debug ("Shuffle: Using " + juce::String ((int) units.size()) + " precomputed chord segments");
        return units;
    }

    void mergeShortSegments (std::vector<ShuffleUnit>& units, int lengthTicks)
    {
        // The callers shown here pass the ticks per quarter, so units shorter than a thirty-second
        // note are merged: below 60 ticks at a resolution of 480.
        const auto thresholdTicks = (juce::int64) (lengthTicks / 8);
        if (units.size() < 2)
            return;

        size_t i = 0;
        while (i < units.size() && units.size() >= 2)
        {
            auto& unit = units[i];
            if ((juce::int64) unit.endTick - unit.startTick >= thresholdTicks)
            {
                ++i;
                continue;
            }

            // A short unit goes into the one after it, its notes in front to keep their order. The
            // index stays put, so the merged unit is tested again: 0 to 40 and 40 to 70 become 0
            // to 70, which passes a threshold of 60.
            if (i + 1 < units.size())
            {
                auto& next = units[i + 1];
                next.notes.insert (next.notes.begin(), unit.notes.begin(), unit.notes.end());
                next.startTick = unit.startTick;
                units.erase (units.begin() + (std::ptrdiff_t) i);
            }
            else
            {
                // Only the last unit gets here, and the loop condition guarantees at least two
                // units, so i - 1 is valid.
                auto& previous = units[i - 1];
                previous.notes.insert (previous.notes.end(), unit.notes.begin(), unit.notes.end());
                // Overlapping units (precomputed chords may overlap) must not lose the previous one's tail.
                previous.endTick = std::max (previous.endTick, unit.endTick);
                // erase invalidates the references unit and previous, so everything must be copied
                // before it.
                units.erase (units.begin() + (std::ptrdiff_t) i);
                --i;
            }
        }
    }

    juce::String makePitchKey (const ShuffleUnit& unit)
    {
        std::vector<int> pitches;
        pitches.reserve (unit.notes.size());
        for (const auto& note : unit.notes)
            pitches.push_back (note.pitch);
        // Sorting makes the key independent of the order in which the notes are stored: 67, 60, 64
        // gives "60,64,67". Repeated pitches stay in the key, while rhythm and velocity do not
        // enter it.
        std::sort (pitches.begin(), pitches.end());

        juce::StringArray parts;
        for (auto pitch : pitches)
            parts.add (juce::String (pitch));
        return parts.joinIntoString (",");
    }

    void labelSegments (std::vector<ShuffleUnit>& units)
    {
        // Labels are handed out in order of first appearance, so contents X, Y, X are labelled A,
        // B, A.
        std::map<juce::String, juce::String> labelsByKey;
        for (auto& unit : units)
        {
            const auto key = makePitchKey (unit);
            auto found = labelsByKey.find (key);
            // The size is read before emplace inserts the entry, so the first new content gets
            // index 0.
            if (found == labelsByKey.end())
                found = labelsByKey.emplace (key, makeLabel ((int) labelsByKey.size())).first;
            unit.label = found->second;
        }
    }
}
