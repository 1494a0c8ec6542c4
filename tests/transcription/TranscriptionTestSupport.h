#pragma once

// What the engine and transcriber tests share: the embedded feature model with note-CNN documents
// of the real shapes and seeded random weights (so every posteriorgram value depends on the
// audio, whatever the trained weights are), and comparisons of the pipeline's outputs.

#include "tests/transcription/CnnTestDocuments.h"
#include "transcription/ModelResources.h"
#include "transcription/NoteCnn.h"
#include "transcription/NoteEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <tuple>
#include <vector>

namespace transcriptiontest
{
    inline const cnntest::DocumentTexts& randomTexts()
    {
        static const auto texts = cnntest::makeRandomDocumentTexts (2024);
        return texts;
    }

    inline NoteCnn::Documents randomDocuments()
    {
        const auto& texts = randomTexts();
        return { texts.contour, texts.note, texts.onsetInput, texts.onsetOutput };
    }

    inline std::vector<std::tuple<int, int, int, double>> framesOf (const std::vector<NoteEvent>& events)
    {
        std::vector<std::tuple<int, int, int, double>> frames;
        for (const auto& e : events)
            frames.emplace_back (e.startFrame, e.endFrame, e.pitch, e.amplitude);
        return frames;
    }

    /** Position and bytes of every event, for comparing two buffers. */
    inline std::vector<std::pair<int, std::vector<juce::uint8>>> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<std::pair<int, std::vector<juce::uint8>>> events;
        for (const auto metadata : midi)
            events.emplace_back (metadata.samplePosition, std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes));
        return events;
    }
}
