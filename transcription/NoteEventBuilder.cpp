/*
 * Converts note and onset rows into sorted note events, in two passes over a working copy of the
 * note values. Each conversion merges the onsets, restores the copy, runs the onset pass and then
 * the energy pass, which finds only what the first left uncleared, so their order matters. The
 * index holds raw pointers into the copy's rows, so those rows may be overwritten but not resized
 * without rebuilding it. The onset rows must cover every frame and bin of the note rows, because
 * they are indexed without a check.
 */
#include "transcription/NoteEventBuilder.h"

#include <algorithm>

namespace
{
    NoteEvent makeEvent (int startFrame, int endFrame, int bin, double amplitude)
    {
        NoteEvent event;
        event.startFrame = startFrame;
        event.endFrame = endFrame;
        event.startTime = NoteEvent::frameToSeconds (startFrame);
        event.endTime = NoteEvent::frameToSeconds (endFrame);
        event.pitch = bin + NoteEvent::lowestPitch;
        event.amplitude = amplitude;
        return event;
    }
}

std::vector<NoteEvent> NoteEventBuilder::convert (const Posteriorgram& notes,
                                                  const Posteriorgram& onsets,
                                                  const NoteConversionParams& params,
                                                  bool newAudio)
{
    std::vector<NoteEvent> events;
    events.reserve (1024);

    if (notes.empty())
        return events;

    const auto mergedOnsets = inferOnsets (onsets, notes);

    // Either branch undoes the zeroing done by the previous conversion; without that, a
    // reconversion would miss the notes already taken.
    if (newAudio || ! hasShapeOf (notes))
    {
        rebuildRemainingEnergy (notes);
    }
    else
    {
        // The index points into these rows: overwrite them in place.
        for (size_t frame = 0; frame < notes.size(); ++frame)
            std::copy (notes[frame].begin(), notes[frame].end(), remainingEnergy[frame].begin());
    }

    addOnsetNotes (mergedOnsets, params, events);
    addEnergyNotes (notes, params, events);

    std::sort (events.begin(), events.end(), [] (const NoteEvent& a, const NoteEvent& b) {
        return a.startFrame != b.startFrame ? a.startFrame < b.startFrame : a.endFrame < b.endFrame;
    });
    return events;
}

void NoteEventBuilder::reset()
{
    // Swapping with a temporary gives the memory back, which clear would not. The next conversion
    // of non-empty notes then rebuilds both, even when newAudio is false.
    Posteriorgram().swap (remainingEnergy);
    std::vector<EnergyEntry>().swap (energyIndex);
}

// Keeps for each value the smaller of its rises over one and two frames, with falls counted as 0.
// Notes of 0.1, 0.3 and 0.8 in frames 3 to 5 rise by 0.5 and 0.7 at frame 5, which gives 0.5. In
// the first two frames a rise below 1 becomes 0.
NoteEventBuilder::Posteriorgram NoteEventBuilder::inferOnsets (const Posteriorgram& onsets, const Posteriorgram& notes)
{
    const auto numFrames = (int) notes.size();
    Posteriorgram inferred (notes.size());
    for (int frame = 0; frame < numFrames; ++frame)
        inferred[(size_t) frame].assign (notes[(size_t) frame].size(), 1.0f);

    float largestInferred = 0.0f;
    float largestOnset = 0.0f;

    for (int distance = 1; distance <= 2; ++distance)
    {
        for (int frame = 0; frame < numFrames; ++frame)
        {
            const auto& row = notes[(size_t) frame];
            auto& inferredRow = inferred[(size_t) frame];

            for (size_t bin = 0; bin < row.size(); ++bin)
            {
                const float earlier = frame >= distance ? notes[(size_t) (frame - distance)][bin] : 0.0f;
                const float rise = row[bin] - earlier;

                if (inferredRow[bin] > rise)
                    inferredRow[bin] = frame < 2 ? 0.0f : std::max (rise, 0.0f);

                // The maxima wait for the second round, since a value is final only after both
                // distances have been compared.
                if (distance == 2)
                {
                    largestInferred = std::max (largestInferred, inferredRow[bin]);
                    largestOnset = std::max (largestOnset, onsets[(size_t) frame][bin]);
                }
            }
        }
    }

    for (int frame = 0; frame < numFrames; ++frame)
    {
        auto& inferredRow = inferred[(size_t) frame];
        const auto& onsetRow = onsets[(size_t) frame];

        for (size_t bin = 0; bin < inferredRow.size(); ++bin)
        {
            // Without any rise there is nothing to scale by: the model's onsets stand alone.
            const float scaled = largestInferred > 0.0f ? inferredRow[bin] * largestOnset / largestInferred : 0.0f;
            // With a largest rise of 0.5 and a largest onset of 0.9, a rise of 0.25 scales to 0.45
            // and wins over a model onset of 0.3.
            inferredRow[bin] = std::max (onsetRow[bin], scaled);
        }
    }

    return inferred;
}

// Guards the in-place overwrite in convert: a longer row would be copied past the end of the old
// one, and the index would not cover the new values.
bool NoteEventBuilder::hasShapeOf (const Posteriorgram& notes) const noexcept
{
    if (remainingEnergy.size() != notes.size() || energyIndex.empty())
        return false;

    for (size_t frame = 0; frame < notes.size(); ++frame)
        if (remainingEnergy[frame].size() != notes[frame].size())
            return false;

    return true;
}

void NoteEventBuilder::rebuildRemainingEnergy (const Posteriorgram& notes)
{
    // The copy must be complete before the index is built, as assigning it can move the rows that
    // the pointers refer to.
    remainingEnergy = notes;

    energyIndex.clear();
    energyIndex.reserve (notes.size() * NoteEvent::numNoteBins);

    for (size_t frame = 0; frame < remainingEnergy.size(); ++frame)
        for (size_t bin = 0; bin < remainingEnergy[frame].size(); ++bin)
            energyIndex.push_back ({ &remainingEnergy[frame][bin], (int) frame, (int) bin });
}

// Also zeroes the bins one semitone either side, where they exist, so that they cannot give notes
// of their own from the same frames.
void NoteEventBuilder::clearAround (int frame, int bin) noexcept
{
    auto& row = remainingEnergy[(size_t) frame];
    row[(size_t) bin] = 0.0f;

    if ((size_t) bin + 1 < row.size())
        row[(size_t) bin + 1] = 0.0f;

    if (bin > 0)
        row[(size_t) bin - 1] = 0.0f;
}

void NoteEventBuilder::addOnsetNotes (const Posteriorgram& mergedOnsets, const NoteConversionParams& params, std::vector<NoteEvent>& events)
{
    const auto numFrames = (int) remainingEnergy.size();
    const auto lastFrame = numFrames - 1;

    // Starts at the second to last frame because the peak test reads the one after. Going
    // backwards takes later notes first, so an earlier note on the same pitch runs into their
    // zeroed frames and ends there.
    for (int frame = numFrames - 2; frame >= 0; --frame)
    {
        const auto numBins = (int) remainingEnergy[(size_t) frame].size();

        for (int bin = numBins - 1; bin >= 0; --bin)
        {
            const float onset = mergedOnsets[(size_t) frame][(size_t) bin];
            const float previous = frame == 0 ? onset : mergedOnsets[(size_t) frame - 1][(size_t) bin];
            const float next = mergedOnsets[(size_t) frame + 1][(size_t) bin];

            // Equal neighbours pass, so both frames of a plateau qualify; the later one is tried
            // first. Frame 0 has no predecessor and is compared with itself.
            if (! (onset >= params.onsetThreshold && onset >= previous && onset >= next))
                continue;

            int i = frame + 1;
            int framesBelow = 0;
            while (i < lastFrame && framesBelow < params.energyToleranceFrames)
            {
                framesBelow = remainingEnergy[(size_t) i][(size_t) bin] < params.frameThreshold ? framesBelow + 1 : 0;
                ++i;
            }

            // Takes the trailing quiet frames off again. For an onset at 10, values high up to
            // frame 29 and a tolerance of 11, i stops at 41 and the note ends at 30. When the loop
            // stops at the last frame instead, a shorter quiet run is removed in the same way.
            const int endFrame = i - framesBelow;
            // A note that is too short is dropped before anything is cleared, so its energy stays
            // available to the second pass.
            if (! (endFrame - frame > params.minNoteLengthFrames))
                continue;

            double sum = 0.0;
            for (int r = frame; r < endFrame; ++r)
            {
                // Must be read before clearAround zeroes it.
                sum += remainingEnergy[(size_t) r][(size_t) bin];
                clearAround (r, bin);
            }

            events.push_back (makeEvent (frame, endFrame, bin, sum / (endFrame - frame)));
        }
    }
}

void NoteEventBuilder::addEnergyNotes (const Posteriorgram& notes, const NoteConversionParams& params, std::vector<NoteEvent>& events)
{
    const auto lastFrame = (int) remainingEnergy.size() - 1;

    // The pass stops at the first value at or below the threshold, so only the entries above it
    // need an order; most of the index lies below it.
    const auto visited = std::partition (energyIndex.begin(), energyIndex.end(), [&params] (const EnergyEntry& e) {
        // A value exactly at the threshold cannot start a note here, yet it does not count as
        // below when a note is followed.
        return *e.value > params.frameThreshold;
    });
    // Sorted before the loop because clearing changes the values being compared. Partition and
    // sort only reorder the index, so it stays complete for a reconversion.
    std::sort (energyIndex.begin(), visited, [] (const EnergyEntry& a, const EnergyEntry& b) {
        return *a.value > *b.value;
    });

    for (auto entry = energyIndex.begin(); entry != visited; ++entry)
    {
        // Read afresh, since a stronger note may have zeroed it after the sort; zero means it is
        // already taken.
        const float value = *entry->value;
        if (value == 0.0f)
            continue;

        *entry->value = 0.0f;
        const int bin = entry->bin;

        const auto followRow = [&] (int row, int framesBelow) {
            // Tested before clearAround, which zeroes this very value.
            const bool below = remainingEnergy[(size_t) row][(size_t) bin] < params.frameThreshold;
            clearAround (row, bin);
            return below ? framesBelow + 1 : 0;
        };

        int i = entry->frame + 1;
        int framesBelow = 0;
        while (i < lastFrame && framesBelow < params.energyToleranceFrames)
            framesBelow = followRow (i++, framesBelow);
        const int endFrame = i - 1 - framesBelow;

        i = entry->frame - 1;
        framesBelow = 0;
        while (i > 0 && framesBelow < params.energyToleranceFrames)
            framesBelow = followRow (i--, framesBelow);
        // Mirrors the forward walk: from a peak at 20 with sound back to frame 15 and a tolerance
        // of 11, i stops at 3 and the note starts at 15. Frame 0 is not examined.
        const int startFrame = i + 1 + framesBelow;

        // Unlike in the onset pass, the frames followed stay cleared when the note is too short,
        // so weaker values among them cannot start another.
        if (! (endFrame - startFrame > params.minNoteLengthFrames))
            continue;

        // Averages the untouched input, because the walks above have already zeroed these frames
        // in the working copy.
        double sum = 0.0;
        for (int r = startFrame; r < endFrame; ++r)
            sum += notes[(size_t) r][(size_t) bin];

        events.push_back (makeEvent (startFrame, endFrame, bin, sum / (endFrame - startFrame)));
    }
}
