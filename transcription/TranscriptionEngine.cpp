/*
 * Turns a block of audio into notes in three stages: features, then one CNN call per frame, then
 * note building. Each run first empties the results, so an early return or an exception leaves
 * them empty. The posteriorgrams filled by the CNN stage stay in members, from which
 * reconvertNotes builds notes again after setParameters has changed the thresholds. Model loading
 * failures surface in the constructor, runtime failures in transcribeToNotes.
 */
#include "transcription/TranscriptionEngine.h"

#include "transcription/FeatureExtractor.h"
#include "transcription/ModelResources.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
    // The time one frame advances: 256 / 22050 is about 0.0116 s, so 80 ms is 6.89 frames and
    // rounds to 7.
    constexpr double frameSeconds = NoteEvent::frameHopSamples / NoteEvent::featureSampleRate;

    std::unique_ptr<FeatureExtractor> makeFeatureExtractor (std::string_view featureModelOrt)
    {
        try
        {
            return std::make_unique<FeatureExtractor> (featureModelOrt);
        }
        catch (const std::exception& e)
        {
            throw std::runtime_error (std::string ("Transcription unavailable: the feature model could not be loaded: ") + e.what());
        }
    }
}

TranscriptionEngine::TranscriptionEngine()
    : TranscriptionEngine (ModelResources::featuresModelOrt(), ModelResources::noteCnnDocuments())
{
}

// The feature extractor is declared before the CNN and so is built first; if both models are
// unusable, the message names the feature model.
TranscriptionEngine::TranscriptionEngine (std::string_view featureModelOrt, const NoteCnn::Documents& cnnDocuments)
    : featureExtractor (makeFeatureExtractor (featureModelOrt)),
      noteCnn (cnnDocuments)
{
    if (! noteCnn.isAvailable())
        throw std::runtime_error ("Transcription unavailable: the note model could not be loaded: "
                                  + noteCnn.getLoadError().toStdString());
}

// Defined here because the header only forward-declares FeatureExtractor, and unique_ptr needs the
// complete type to delete it.
TranscriptionEngine::~TranscriptionEngine() = default;

void TranscriptionEngine::reset()
{
    noteCnn.reset();
    noteEventBuilder.reset();
    // Swapping with an empty temporary gives the storage back, whereas clear would keep the
    // capacity.
    Posteriorgram().swap (contours);
    Posteriorgram().swap (notes);
    Posteriorgram().swap (onsets);
    std::vector<NoteEvent>().swap (noteEvents);
    frameCount = 0;
}

NoteConversionParams TranscriptionEngine::makeConversionParams (float noteSensitivity, float splitSensitivity, float minNoteLengthMs)
{
    NoteConversionParams result;
    result.onsetThreshold = 1.0f - splitSensitivity;
    result.frameThreshold = 1.0f - noteSensitivity;
    const auto minSeconds = minNoteLengthMs / 1000.0f;
    result.minNoteLengthFrames = (int) std::lround ((double) minSeconds / frameSeconds);
    return result;
}

void TranscriptionEngine::setParameters (float noteSensitivity, float splitSensitivity, float minNoteLengthMs)
{
    params = makeConversionParams (noteSensitivity, splitSensitivity, minNoteLengthMs);
}

void TranscriptionEngine::transcribeToNotes (const float* audio, int n)
{
    // Whatever happens below, nothing of an earlier run may be taken for this one's.
    contours.clear();
    notes.clear();
    onsets.clear();
    noteEvents.clear();
    frameCount = 0;

    if (audio == nullptr || n <= 0)
        return;

    std::int64_t numFrames = 0;
    const float* features = nullptr;
    // Counted before the call, so a run that throws counts as well.
    ++numFeatureRuns;
    try
    {
        features = featureExtractor->extract (audio, (size_t) n, &numFrames);
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error (std::string ("Transcription failed: ") + e.what());
    }

    if (numFrames <= 0 || features == nullptr)
        return;

    frameCount = numFrames;
    contours.assign ((size_t) numFrames, std::vector<float> (NoteCnn::numContours));
    notes.assign ((size_t) numFrames, std::vector<float> (NoteCnn::numNotes));
    onsets.assign ((size_t) numFrames, std::vector<float> (NoteCnn::numOnsets));

    runNoteCnn (features);
    noteEvents = noteEventBuilder.convert (notes, onsets, params, true);
}

void TranscriptionEngine::runNoteCnn (const float* features)
{
    noteCnn.reset();
    const std::int64_t lookahead = NoteCnn::getLookaheadFrames();

    // Priming: the frames before the first count as silence.
    for (std::int64_t i = 0; i < lookahead; ++i)
        noteCnn.processFrame (zeroFrame.data(), discardedContours.data(), discardedNotes.data(), discardedOnsets.data());

    // Every call answers the frame `lookahead` calls back; the tail of zero frames flushes the
    // last rows out without reading past the model's output.
    for (std::int64_t k = 0; k < frameCount + lookahead; ++k)
    {
        const auto* input = k < frameCount ? features + (size_t) k * NoteCnn::inputSize : zeroFrame.data();
        // With a look-ahead of 2 and 3 frames, k runs from 0 to 4: calls 0 and 1 are discarded,
        // and calls 2 to 4 fill rows 0 to 2, the last two of them on zero input.
        if (k >= lookahead)
        {
            const auto row = (size_t) (k - lookahead);
            noteCnn.processFrame (input, contours[row].data(), notes[row].data(), onsets[row].data());
        }
        else
        {
            noteCnn.processFrame (input, discardedContours.data(), discardedNotes.data(), discardedOnsets.data());
        }
    }
}

void TranscriptionEngine::reconvertNotes()
{
    noteEvents = noteEventBuilder.convert (notes, onsets, params, false);
}
