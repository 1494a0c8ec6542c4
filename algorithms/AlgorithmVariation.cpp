/*
 * Frames a variation from source file to finished result, so that an algorithm supplies only the
 * work in between. The run function has readInput load and check the source, passes the Input to
 * the work function, and settles the result from the returned text and the success flag. Work can
 * finish through writeOutput, which sets that flag itself. Errors travel as texts, where an empty
 * text means no error.
 */
#include "algorithms/AlgorithmVariation.h"

#include "core/PluginLogger.h"

#include <algorithm>

namespace AlgorithmVariation
{
    namespace
    {
        void fail (AlgorithmResult& result, const juce::String& message)
        {
            result.success = false;
            // The path is cleared because work may have set one before it failed.
            result.outputPath = {};
            result.errorMessage = message;
        }
    }

    std::vector<MidiNote> readPitchedNotes (const juce::MidiFile& midi, int ticksPerQuarter)
    {
        auto notes = readNotesOfAllTracks (midi, ticksPerQuarter);
        notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const MidiNote& n) { return n.channel == 9; }), notes.end());
        return notes;
    }

    int countNotes (const juce::MidiFile& midi)
    {
        // JUCE's isNoteOn is false for velocity 0 by default, so note-offs written that way are
        // not counted.
        int count = 0;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* holder : *midi.getTrack (t))
                if (holder->message.isNoteOn())
                    ++count;
        return count;
    }

    juce::String readInput (const juce::File& sourceFile, const Rules& rules, Input& input)
    {
        // The parse failure is recognised by its exact text. If readAlgorithmMidiFile worded it
        // differently, rules.parseFailure would no longer be used.
        if (const auto error = readAlgorithmMidiFile (sourceFile, input.midi); error.isNotEmpty())
            return error == "Failed to parse MIDI file" ? rules.parseFailure : error;

        // The division word is signed: negative values are SMPTE frames, which have no beat.
        const auto timeFormat = (int) (juce::int16) input.midi.getTimeFormat();
        // The floor of 1 holds even if a rule sets its minimum to 0. An SMPTE word such as 0xE728
        // reads as -6360 and is refused here.
        if (timeFormat < juce::jmax (1, rules.minimumTicksPerQuarter))
        {
            PluginLogger::getInstance().info (rules.component + ": unsupported MIDI time format " + juce::String (timeFormat)
                                              + " in " + sourceFile.getFileName());
            return rules.unsupportedMessage;
        }
        input.ticksPerQuarter = timeFormat;

        input.noteCount = countNotes (input.midi);
        if (input.noteCount == 0 && rules.needsNotes)
        {
            PluginLogger::getInstance().info (rules.component + ": no notes in " + sourceFile.getFileName());
            return noInputNotes;
        }
        return {};
    }

    void run (AlgorithmResult& result, const juce::File& sourceFile, const Rules& rules, const Work& work)
    {
        result.success = false;
        try
        {
            Input input;
            auto error = readInput (sourceFile, rules, input);
            if (error.isEmpty())
                error = work (input, result);

            // An error text wins even if work had set success. Work that returns no error but
            // leaves success false is reported as an empty output.
            if (error.isNotEmpty())
                fail (result, error);
            else if (result.success)
                result.errorMessage = {};
            else
                fail (result, emptyOutput);
        }
        catch (const std::exception& e)
        {
            fail (result, rules.exceptionPrefix + juce::String (e.what()));
        }
        catch (...)
        {
            fail (result, rules.unknownException);
        }
    }

    juce::String writeOutput (const juce::MidiFile& output, const juce::File& target, AlgorithmResult& result)
    {
        // Checked before writing, so an empty variation leaves no file behind.
        if (countNotes (output) == 0)
            return emptyOutput;

        if (const auto error = writeAlgorithmMidiFile (output, target); error.isNotEmpty())
            return error;

        result.outputPath = target.getFullPathName();
        result.success = true;
        result.errorMessage = {};
        return {};
    }
}
