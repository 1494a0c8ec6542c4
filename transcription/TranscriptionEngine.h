#pragma once

#include "transcription/NoteCnn.h"
#include "transcription/NoteConversionParams.h"
#include "transcription/NoteEvent.h"
#include "transcription/NoteEventBuilder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class FeatureExtractor;

/** The transcription pipeline on mono audio at 22050 Hz: the feature model (through ONNX Runtime)
    gives a 264 × 8 harmonic spectrum per frame of 256 samples, the note CNN turns every frame into
    a pitch-contour, a note and an onset row, and the note-event builder turns the note and onset
    posteriorgrams into notes.

    The posteriorgrams stay after a run, so reconvertNotes can compute the notes again with other
    thresholds without running either model.

    Construction loads both models and throws std::runtime_error whose message begins
    "Transcription unavailable: " when either cannot be used: the feature model's session cannot be
    created, or any of the note CNN's four documents did not load. An engine that exists can
    always run. transcribeToNotes throws std::runtime_error ("Transcription failed: ...") when the
    runtime fails on the audio; the engine then holds no posteriorgrams and no notes.

    A run costs about one feature-model pass plus 0.15-0.2 ms of CNN per frame (5168 frames per
    minute of audio). The NoteCnn lives inside, about 600 KB: keep the engine on the heap.
    Used by one transcription job thread at a time; allocates (never on the audio thread).
*/
class TranscriptionEngine
{
public:
    /** Rows of values per frame: 264 per contour row, 88 per note and onset row. */
    using Posteriorgram = NoteEventBuilder::Posteriorgram;

    /** Builds from the models embedded in the plug-in. Throws std::runtime_error (see above). */
    TranscriptionEngine();

    /** Builds from the given feature model (ONNX Runtime format) and note-CNN documents; the bytes
        of both must outlive the engine. Throws std::runtime_error (see above). */
    TranscriptionEngine (std::string_view featureModelOrt, const NoteCnn::Documents& cnnDocuments);

    ~TranscriptionEngine();

    /** Empties the posteriorgrams and notes (releasing their storage) and returns the CNN and the
        note-event builder to their initial state. */
    void reset();

    /** Sets the conversion thresholds from the user's sensitivities (see makeConversionParams). */
    void setParameters (float noteSensitivity, float splitSensitivity, float minNoteLengthMs);

    /** Onset threshold 1 − splitSensitivity, frame threshold 1 − noteSensitivity, and the shortest
        note as the nearest whole number of frames (halves away from zero): 80 ms give 7 frames. */
    static NoteConversionParams makeConversionParams (float noteSensitivity, float splitSensitivity, float minNoteLengthMs);

    /** A full run on n samples at 22050 Hz: features, posteriorgrams (one row per feature frame,
        also when there are fewer frames than the CNN's look-ahead), then notes of new audio.
        n of 0 gives no frames and no notes without running the models. Throws std::runtime_error
        when the runtime fails. */
    void transcribeToNotes (const float* audio, int n);

    /** Replaces the notes by a conversion of the kept posteriorgrams with the current
        thresholds; runs neither model. */
    void reconvertNotes();

    const Posteriorgram& getContours() const noexcept { return contours; }
    const Posteriorgram& getNotes() const noexcept { return notes; }
    const Posteriorgram& getOnsets() const noexcept { return onsets; }
    const std::vector<NoteEvent>& getNoteEvents() const noexcept { return noteEvents; }
    const NoteConversionParams& getParams() const noexcept { return params; }
    std::int64_t getFrameCount() const noexcept { return frameCount; }

    /** How many times the feature model has run since construction (diagnostics and tests). */
    int getNumFeatureRuns() const noexcept { return numFeatureRuns; }

private:
    void runNoteCnn (const float* features);

    Posteriorgram contours;
    Posteriorgram notes;
    Posteriorgram onsets;
    std::vector<NoteEvent> noteEvents;
    NoteConversionParams params;
    std::int64_t frameCount = 0;
    int numFeatureRuns = 0;

    std::unique_ptr<FeatureExtractor> featureExtractor;
    NoteCnn noteCnn;
    NoteEventBuilder noteEventBuilder;

    // The zero frame of the priming and the tail, and where the outputs of those calls go.
    std::array<float, NoteCnn::inputSize> zeroFrame {};
    std::array<float, NoteCnn::numContours> discardedContours {};
    std::array<float, NoteCnn::numNotes> discardedNotes {};
    std::array<float, NoteCnn::numOnsets> discardedOnsets {};

    JUCE_DECLARE_NON_COPYABLE (TranscriptionEngine)
};
