#pragma once

#include "transcription/ContourModel.h"
#include "transcription/NoteModel.h"
#include "transcription/OnsetInputModel.h"
#include "transcription/OnsetOutputModel.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string_view>

/** The note CNN: turns feature frames (264 features × 8 harmonics) into the three posteriorgram
    rows of a frame, 264 pitch-contour values, 88 note values and 88 onset values.

    It owns the four models and the delay lines that bring their outputs to the same frame: every
    call returns the rows of the frame ten calls back (getLookaheadFrames). A caller that wants the
    rows of every frame of a sequence feeds ten more frames after its last one.

    The four model documents are parsed and loaded once, at construction. A document that cannot
    be read or does not fit its model leaves the note CNN unavailable: the constructor logs one
    line per failed document and keeps the reason (getLoadError); it never throws. processFrame
    then refuses to run.

    About 600 KB of fixed-size members and no heap memory of its own while available: keep it
    inside a heap-allocated owner (the transcription engine). One thread at a time, the job that
    owns the engine; processFrame allocates nothing.
*/
class NoteCnn
{
public:
    /** The four model documents as UTF-8 JSON text, each read over exactly its bytes. */
    struct Documents
    {
        std::string_view contour;       // ContourModel
        std::string_view note;          // NoteModel
        std::string_view onsetInput;    // OnsetInputModel
        std::string_view onsetOutput;   // OnsetOutputModel
    };

    static constexpr int inputSize = 264 * 8;
    static constexpr int numContours = 264;
    static constexpr int numNotes = 88;
    static constexpr int numOnsets = 88;

    explicit NoteCnn (const Documents& documents);

    /** True when all four documents loaded. */
    bool isAvailable() const noexcept { return available; }

    /** Why the note CNN is unavailable, naming each failed document; empty when available. */
    const juce::String& getLoadError() const noexcept { return loadError; }

    /** Returns the streaming state to its initial zero state; parameters stay. */
    void reset() noexcept;

    /** The number of calls by which the outputs trail the input. */
    static constexpr int getLookaheadFrames() noexcept { return 10; }

    /** Feeds one feature frame of 2112 values and overwrites the first 264, 88 and 88 values of
        the outputs with the rows of the frame ten calls back. Without loaded models it writes
        zeros and returns false. */
    bool processFrame (const float* input, float* contoursOut, float* notesOut, float* onsetsOut) noexcept;

private:
    static constexpr int numOnsetFeatures = 32;
    static constexpr int contourDelay = 8;
    static constexpr int noteDelay = 2;
    static constexpr int onsetFeatureDelay = 8;

    void runModelChain() noexcept;

    ContourModel::InputFrame inputFrame;
    OnsetOutputModel::InputFrame concatFrame;
    std::array<ContourModel::OutputFrame, contourDelay> contourRing;
    std::array<NoteModel::OutputFrame, noteDelay> noteRing;
    std::array<OnsetInputModel::OutputFrame, onsetFeatureDelay> onsetFeatureRing;
    std::int32_t contourIndex = 0;
    std::int32_t noteIndex = 0;
    std::int32_t onsetIndex = 0;

    ContourModel contourModel;
    NoteModel noteModel;
    OnsetInputModel onsetInputModel;
    OnsetOutputModel onsetOutputModel;

    bool available = false;
    juce::String loadError;

    JUCE_DECLARE_NON_COPYABLE (NoteCnn)
};
