#pragma once

#include "algorithms/BaseAlgorithm.h"

#include <functional>

/** The steps every algorithm's variation shares: reading the source, the time-format rule, the
    input without notes, the failed result and the exception boundary; and writing the output,
    which must hold notes.

    Worker threads (it reads and writes files and logs).
*/
namespace AlgorithmVariation
{
    inline constexpr const char* unsupportedTimeFormat = "Unsupported MIDI time format";
    inline constexpr const char* noInputNotes = "No note events found in MIDI file";
    inline constexpr const char* emptyOutput = "The variation has no notes";

    /** How one algorithm frames its variations. */
    struct Rules
    {
        juce::String component;           // log prefix, e.g. "ShrinkExpand"
        int minimumTicksPerQuarter = 1;   // 0 and SMPTE are refused everywhere
        juce::String unsupportedMessage = unsupportedTimeFormat;
        juce::String exceptionPrefix = "Exception: ";   // followed by the exception's text
        juce::String unknownException = "Exception: unknown";
        juce::String parseFailure = "Failed to parse MIDI file";
        bool needsNotes = true;   // false for the generators that read only a length
    };

    /** A source read and accepted for one variation. */
    struct Input
    {
        juce::MidiFile midi;
        int ticksPerQuarter = 0;   // at least the rules' minimum
        int noteCount = 0;         // note-ons with velocity above 0, over every track
    };

    /** Returns an error text, or an empty text once the work has set the result's success. */
    using Work = std::function<juce::String (const Input&, AlgorithmResult&)>;

    /** Runs work on the read source inside the exception boundary. On every failure the result
        has success false, no output path and the error text; a source without notes fails with
        noInputNotes before work runs. The result's name is left as the caller set it. */
    void run (AlgorithmResult& result, const juce::File& sourceFile, const Rules& rules, const Work& work);

    /** Reads and checks a source as run does: an empty text and input filled, or the failure text. */
    juce::String readInput (const juce::File& sourceFile, const Rules& rules, Input& input);

    /** Writes output to target and marks the result a success with its path; an output without
        notes fails with emptyOutput and writes nothing. Returns the failure text, or an empty text. */
    juce::String writeOutput (const juce::MidiFile& output, const juce::File& target, AlgorithmResult& result);

    /** The notes of every track (as readNotesOfAllTracks reads them) without those on the drum
        channel (index 9): what the algorithms that read pitches work on. */
    std::vector<MidiNote> readPitchedNotes (const juce::MidiFile& midi, int ticksPerQuarter);

    inline constexpr const char* noPitchedNotes = "No pitched notes in MIDI file: drum notes are not used";

    /** Note-ons with velocity above 0 over every track. */
    int countNotes (const juce::MidiFile& midi);
}
