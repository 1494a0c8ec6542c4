/*
 * Streams feature frames through four chained models and lines their outputs up in time. Each
 * input frame feeds the onset input model and the contour model; the contours feed the note model,
 * and the notes joined with older onset features feed the onset output model. Three ring buffers
 * hold recent outputs. Within a call the newest output is written at a ring's index, the oldest is
 * read from the slot after it, and only then do the indices advance.
 */
#include "transcription/NoteCnn.h"

#include "core/PluginLogger.h"

#include <algorithm>
#include <string>
#include <vector>

NoteCnn::NoteCnn (const Documents& documents)
{
    inputFrame.setZero();
    // Cleared here only: runModelChain rewrites all 88 × 33 values before each use, so reset
    // leaves it alone.
    concatFrame.setZero();
    reset();

    struct Load
    {
        CnnModel& model;
        std::string_view text;
        const char* name;
    };

    const std::vector<std::string> noCustomLayerTypes;
    const Load loads[] = { { contourModel, documents.contour, "contour model" },
                           { noteModel, documents.note, "note model" },
                           { onsetInputModel, documents.onsetInput, "onset input model" },
                           { onsetOutputModel, documents.onsetOutput, "onset output model" } };

    juce::StringArray failures;
    // A failure does not end the loop, so one construction reports every document that failed, not
    // just the first.
    for (const auto& load : loads)
    {
        const auto result = load.model.loadDocumentText (load.text, false, noCustomLayerTypes);
        if (result.isLoaded())
            continue;

        // A model that does not fit would compute with zeros where it failed: refuse it whole.
        load.model.clearParameters();
        const auto failure = juce::String (load.name) + ": " + result.message;
        PluginLogger::getInstance().info ("NoteCnn: document not loaded, transcription unavailable: " + failure);
        failures.add (failure);
    }

    available = failures.isEmpty();
    loadError = failures.joinIntoString ("; ");
}

void NoteCnn::reset() noexcept
{
    // Zeroed slots make the first calls after a reset return zero rows: seven calls for the
    // contours, one for the notes.
    for (auto& slot : contourRing)
        slot.setZero();
    for (auto& slot : noteRing)
        slot.setZero();
    for (auto& slot : onsetFeatureRing)
        slot.setZero();

    contourModel.resetState();
    noteModel.resetState();
    onsetInputModel.resetState();
    onsetOutputModel.resetState();

    contourIndex = 0;
    noteIndex = 0;
    onsetIndex = 0;
    inputFrame.setZero();
}

bool NoteCnn::processFrame (const float* input, float* contoursOut, float* notesOut, float* onsetsOut) noexcept
{
    if (! available)
    {
        std::fill (contoursOut, contoursOut + numContours, 0.0f);
        std::fill (notesOut, notesOut + numNotes, 0.0f);
        std::fill (onsetsOut, onsetsOut + numOnsets, 0.0f);
        return false;
    }

    inputFrame = Eigen::Map<const ContourModel::InputFrame> (input);
    runModelChain();

    Eigen::Map<OnsetOutputModel::OutputFrame> onsets (onsetsOut);
    Eigen::Map<NoteModel::OutputFrame> notes (notesOut);
    Eigen::Map<ContourModel::OutputFrame> contours (contoursOut);
    onsets = onsetOutputModel.getOutput();
    // The slot after the newest is the oldest. With contourIndex 7 the contours come from slot 0,
    // written seven calls ago; the two-slot note ring gives the previous call's row. This must run
    // before the indices move.
    notes = noteRing[(size_t) ((noteIndex + 1) % noteDelay)];
    contours = contourRing[(size_t) ((contourIndex + 1) % contourDelay)];

    contourIndex = (contourIndex + 1) % contourDelay;
    noteIndex = (noteIndex + 1) % noteDelay;
    onsetIndex = (onsetIndex + 1) % onsetFeatureDelay;
    return true;
}

void NoteCnn::runModelChain() noexcept
{
    onsetInputModel.forward (inputFrame);
    onsetFeatureRing[(size_t) onsetIndex] = onsetInputModel.getOutput();

    contourModel.forward (inputFrame);
    auto& contours = contourRing[(size_t) contourIndex];
    contours = contourModel.getOutput();

    // The note model takes this call's contours, not the delayed row that processFrame hands out.
    noteModel.forward (contours);
    const auto& notes = noteModel.getOutput();
    noteRing[(size_t) noteIndex] = notes;

    // The onset features written seven calls ago describe the same frame as these note values.
    const auto& onsetFeatures = onsetFeatureRing[(size_t) ((onsetIndex + 1) % onsetFeatureDelay)];
    // Each bin takes 33 consecutive values, its note value first and then its 32 onset features.
    // Bin 2 puts its note at 66 and fills 67 to 98 from features 64 to 95.
    constexpr int concatChannels = numOnsetFeatures + 1;
    for (int bin = 0; bin < numNotes; ++bin)
    {
        concatFrame (bin * concatChannels) = notes (bin);
        concatFrame.segment<numOnsetFeatures> (bin * concatChannels + 1) = onsetFeatures.segment<numOnsetFeatures> (bin * numOnsetFeatures);
    }

    onsetOutputModel.forward (concatFrame);
}
