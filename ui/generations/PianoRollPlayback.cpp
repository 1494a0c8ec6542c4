/*
 * Moves the roll between its playback, recording and idle states and keeps the stored playhead up
 * to date. While tracking runs, a timer polls the playing engine, stores its progress and repaints
 * the content only when something visible changed. A playhead of -1 means hidden, and the painting
 * code relies on that. Recording switches the roll to a live view with a fixed time window, and
 * stopping it returns to a view fitted to the take.
 */
#include "ui/generations/PianoRoll.h"

#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/GenerationPlayhead.h"
#include "ui/generations/PianoRollDefaults.h"

#include <cmath>

using namespace pianoroll;

//==============================================================================
// Playback, recording, transcription

void PianoRoll::startPlaybackTracking (const juce::String& generationId)
{
    trackedGenerationId = generationId;
    // Hidden until the timer first sees playback running, so an old position does not flash up at
    // the start.
    playhead = -1.0f;
    startTimer (timerIntervalMs);
}

void PianoRoll::stopPlaybackTracking()
{
    // Stopped before the playhead is reset, so no further tick can bring it back.
    stopTimer();
    trackedGenerationId.clear();
    playhead = -1.0f;
    content.repaint();
}

// Puts the view into a known state: no chords, no folding, the default pitch range and a window
// starting at 0. The fields must be set before resized, which lays the roll out again.
void PianoRoll::startRecording()
{
    liveView = true;
    viewStartSeconds = 0.0;
    chordsShown = false;
    folded = false;
    foldButton.setButtonText ("Fold");
    lowestPitch = defaultLowestPitch;
    highestPitch = defaultHighestPitch;
    // Beats become seconds at the host's tempo, so the window keeps its length in beats: at 120
    // bpm each beat adds 0.5 s.
    viewDurationSeconds = liveWindowBeats * 60.0 / getHostTempo();
    hideScrollBars (viewport);
    resized();
    repaint();
}

// Does nothing unless the roll is in live view, so a repeated call does not reset the loop or the
// zoom.
void PianoRoll::stopRecording()
{
    if (! liveView)
        return;

    liveView = false;
    viewStartSeconds = 0.0;

    // Live view has already ended at this point. Without a size there is nothing to fit the zoom
    // to, so the loop and layout stay as they are.
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        PluginLogger::getInstance().debug ("PianoRoll::stopRecording - component not ready, skipping UI update");
        return;
    }

    loopStart = 0.0;
    // A take without a length would end the loop at 0 and leave it empty, so a fixed end stands
    // in.
    loopEnd = lengthSeconds > 0.0 ? lengthSeconds : unknownLengthLoopEnd;
    hideScrollBars (viewport);
    updateContentSize();
    zoomToFit();
    repaint();
    PluginLogger::getInstance().debug ("PianoRoll::stopRecording duration=" + juce::String (lengthSeconds, 2) + "s");
}

void PianoRoll::setTranscribing (bool isTranscribingNow)
{
    // paintIdleTip reads this flag, so the content has to be redrawn whenever it changes.
    transcribing = isTranscribingNow;
    repaint();
    content.repaint();
}

//==============================================================================
// Timer and tips

void PianoRoll::timerCallback()
{
    // Ends the audition flash. This comes before the processor check so that a flash also expires
    // on a roll without a processor, and resetting the index limits it to one repaint.
    if (previewedNote >= 0 && juce::Time::getMillisecondCounter() - previewTimeMs >= (juce::uint32) auditionFlashMs)
    {
        previewedNote = -1;
        content.repaint();
    }

    if (processor == nullptr)
        return;

    auto& inputEngine = processor->getRecMidiEngine();
    // The input roll follows the input engine and a generation roll follows generation playback,
    // so neither shows a playhead for the other.
    const bool playing = isGenerationRoll ? isGenerationPlaybackActive (*processor) : inputEngine.playing.load();

    if (playing)
    {
        float position;
        if (! isGenerationRoll)
            position = inputEngine.getProgress (inputEngineLagBlocks);
        else if (trackedGenerationId.isNotEmpty())
            position = processor->getGenerationProgress (trackedGenerationId);
        else
            position = getGenerationPlayheadPosition (*processor);

        // Progress may be negative while playing, and a negative playhead would hide the line, so
        // it is held at 0.
        position = juce::jmax (0.0f, position);
        // Skips repaints for steps too small to see: in an 8 s take, 0.001 is 8 ms. The comparison
        // is with the last stored value, so small steps add up until one passes. At the start the
        // jump from -1 always does.
        if (std::abs (position - playhead) > 0.001f)
        {
            playhead = position;
            content.repaint();
        }
    }
    else if (playhead >= 0.0f)
    {
        // Runs once when playback stops. Later ticks find the playhead negative and repaint
        // nothing.
        playhead = -1.0f;
        content.repaint();
    }
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid for callers.
const juce::StringArray& PianoRoll::getIdleTips()
{
    static const juce::StringArray tips {
        "Press record. Forget what you wanted to play.",
        "The best take is the one you didn't arm.",
        "Quantize gently. Or don't.",
        "Capture first. Judge later.",
        "MIDI: making it difficult since 1983.",
        "Every great melody is one wrong note from a bad one.",
        "Drag, undo, drag, undo. The workflow.",
        "Velocity 100 is a personality.",
        "If in doubt, transpose.",
        "Note in. Note out. That's the whole job.",
        "Algorithms don't write hits. They write your next one.",
        "Variation #47: same notes, new excuse.",
        "Randomize until inspired.",
        "Generate. Reject. Generate. Ship the 18th.",
        "Every algorithm has opinions about your key.",
        "AI wrote this. You'll take the credit.",
        "Prompt: 'banger'. Result: arpeggio.",
        "Every LLM thinks zigzag is melody.",
        "AI-slop: same eight notes, different vibe.",
        "Ask the AI for a hook. Get a fishing report.",
        "Three providers. Same arpeggio.",
        "Prompt longer. Get worse results.",
        "Gemini, Claude, GPT - all confidently wrong in C minor.",
        "If it sounds like a scale, it was a scale.",
        "One sender, many regrets.",
        "Slot 1: melody. Slot 2: chaos. Slot 3: ambition.",
        "MIDI routing: 30% music, 70% detective work.",
        "Plugin not loading? Have you tried suffering?",
        "Save. Save. Save. Crash.",
        "Latency is just patience in milliseconds.",
        "It worked yesterday. It will work tomorrow.",
        "VST3, AU, and the void.",
        "Two plugins, same name, different versions. Good luck.",
        "Open plugin. Stare. Close plugin. Repeat.",
        "Tomorrow's hit is today's WIP_v27_REAL.als",
        "Inspiration is procrastination with a tempo.",
        "It sounded better in the car.",
        "Hooks are just loops you didn't get sick of.",
        "Loop it 40 times. Decide it's done.",
        "Write drunk, edit sober, blame the AI.",
        "Finish the track. Then finish it. Then finish it.",
        "The 1am mix never survives morning."
    };
    return tips;
}
