#pragma once

#include "transcription/NoteConversionParams.h"
#include "transcription/NoteEvent.h"

#include <vector>

/** Turns the note and onset posteriorgrams of a transcription (one row of 88 values per frame)
    into NoteEvents.

    Pass 1 starts notes at peaks of the merged onsets and follows each forward while the note
    posteriorgram stays high; pass 2 picks up notes without an onset peak, from the strongest
    remaining note posteriors outwards. A working copy of the note posteriorgram, the remaining
    energy, is zeroed wherever a note was taken, so that no energy gives two notes. The builder
    keeps that copy and an index into it between calls, so the same posteriorgrams can be
    converted again with other thresholds without rebuilding them.

    Used by one transcription job thread at a time; allocates (not for the audio thread).
*/
class NoteEventBuilder
{
public:
    /** Rows of values per frame: 88 per row for notes and onsets. */
    using Posteriorgram = std::vector<std::vector<float>>;

    /** Converts the posteriorgrams into notes sorted by start frame, then end frame.

        newAudio is true for the first conversion of freshly computed posteriorgrams and false for
        a reconversion of the same ones; a reconversion whose posteriorgrams no longer have the
        shape of the last new audio is treated as new audio.
    */
    std::vector<NoteEvent> convert (const Posteriorgram& notes,
                                    const Posteriorgram& onsets,
                                    const NoteConversionParams& params,
                                    bool newAudio);

    /** Releases the remaining energy and its index. */
    void reset();

    /** The model's onsets merged with onsets inferred from rises of the note posteriorgram,
        scaled to the model's largest onset. Where the notes never rise (nothing to scale by), the
        model's onsets are used as they are. */
    static Posteriorgram inferOnsets (const Posteriorgram& onsets, const Posteriorgram& notes);

private:
    struct EnergyEntry
    {
        float* value;
        int frame;
        int bin;
    };

    bool hasShapeOf (const Posteriorgram& notes) const noexcept;
    void rebuildRemainingEnergy (const Posteriorgram& notes);
    void addOnsetNotes (const Posteriorgram& mergedOnsets, const NoteConversionParams& params, std::vector<NoteEvent>& events);
    void addEnergyNotes (const Posteriorgram& notes, const NoteConversionParams& params, std::vector<NoteEvent>& events);
    void clearAround (int frame, int bin) noexcept;

    Posteriorgram remainingEnergy;
    std::vector<EnergyEntry> energyIndex;
};
