/*
 * Turns the roll's loop region into chord lane segments, and the recorder's take into the AI
 * page's summary text. Both results are rebuilt from scratch on every call and handed to the roll
 * and the page. The chord analysis sees only the loop, while the summary reads key, range and note
 * count from the whole take and only its bar count from the loop. The roll must therefore hold the
 * new input and loop before either method runs.
 */
#include "ui/input/LeftPanel.h"

#include "core/PluginLogger.h"
#include "llm/MusicContext.h"
#include "theory/ChordDetector.h"
#include "theory/ChordProgression.h"
#include "ui/generations/CommonWidgets.h"
#include "ui/input/InputAnalysis.h"

#include <cmath>

juce::String LeftPanel::nameChordQuality (const juce::String& quality)
{
    return chordQualitySuffix (quality);
}

void LeftPanel::analyzeInput()
{
    const auto loopMidi = inputRoll.getLoopRegionMidi();
    const auto loopStart = inputRoll.getLoopStart();
    const auto loopLength = loopSeconds();

    // Stays empty unless every check below passes; that emptiness is what clears the old chords at
    // the end.
    std::vector<ChordLaneSegment> lane;

    if (! loopMidi.isEmpty() && loopLength > 0.0)
    {
        const auto tempo = processor.getRecorder().getTempo();
        const auto secondsPerBeat = 60.0 / (tempo > 0.0 ? tempo : 120.0);
        const auto notes = inputanalysis::collectLoopNotes (loopMidi, inputRoll.getSampleRate(), secondsPerBeat, loopLength);

        if (! notes.empty() && isChordProgression (notes, inputanalysis::ticksPerQuarter))
        {
            // Rounded, not truncated, so a tiny floating-point shortfall costs no tick: 2 s at 120
            // BPM is 4 beats, or 4 * ticksPerQuarter.
            const auto totalTicks = (int) std::nearbyint (loopLength / secondsPerBeat * inputanalysis::ticksPerQuarter);
            // Ticks count from the loop's start, the lane from the roll's: at 120 BPM with the
            // loop at 4 s, two quarters in gives 5 s.
            const auto toSeconds = [&] (int tick) { return tick * secondsPerBeat / inputanalysis::ticksPerQuarter + loopStart; };

            juce::String description;
            for (const auto& segment : detectChordSegments (notes, inputanalysis::ticksPerQuarter, totalTicks))
            {
                ChordLaneSegment entry;
                entry.displayName = makeChordLaneName (segment.root % 12, segment.quality);
                entry.startSeconds = toSeconds (segment.startTick);
                entry.endSeconds = toSeconds (segment.endTick);
                entry.confidence = segment.confidence;
                entry.root = segment.root;
                entry.quality = segment.quality;
                lane.push_back (entry);

                description << (description.isEmpty() ? "" : " ") << entry.displayName << "["
                            << juce::String (entry.startSeconds, 1) << "-" << juce::String (entry.endSeconds, 1) << "s]";
            }

            if (! lane.empty())
            {
                inputRoll.setChordSegments (lane);
                PluginLogger::getInstance().debug ("Chord segmentation: " + description);
            }
        }
    }

    if (lane.empty())
        inputRoll.clearChordSegments();

    // Runs after the lane is set or cleared, so detection never meets the previous input's chords.
    quickshotPanel->autoDetectInputType();
    arrangerPanel->autoDetectInputType();
}

void LeftPanel::updateInputInfo()
{
    auto& recorder = processor.getRecorder();

    if (recorder.getState() != RecordState::stopped)
    {
        aiPage->setInputInfo ("Input: -- (record or load MIDI)");
        return;
    }

    const auto take = copyTake();
    const auto tempo = recorder.getTempo();
    const auto context = buildMusicContext (take, processor.getPreparedSampleRate(), tempo);

    // By default isNoteOn() rejects velocity 0, which MIDI treats as a note-off.
    int numNotes = 0;
    for (const auto metadata : take)
        if (metadata.getMessage().isNoteOn())
            ++numNotes;

    // Assumes four beats to the bar: 8 s at 120 BPM is 16 beats, so 4.0 bars.
    const auto bars = loopSeconds() * (tempo / 60.0) * 0.25;
    const auto timing = juce::String ((int) tempo) + " BPM - " + juce::String (bars, 1) + " bars - ";

    // Without notes the key and the range would only name the context's unset defaults.
    if (numNotes == 0)
    {
        aiPage->setInputInfo ("Input: " + timing + "no notes");
        return;
    }

    aiPage->setInputInfo ("Input: " + context.key + " - " + timing + juce::String (numNotes) + " notes\n" + "Range: "
                          + midiNoteName (context.lowestPitch) + "-" + midiNoteName (context.highestPitch));
}
