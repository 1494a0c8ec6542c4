/*
 * Turns a generation's sample-timed events into a MIDI file and writes it singly or as a batch.
 * makeMidiFileData settles tempo and rate, converts the times and serialises in memory;
 * writeMidiFile puts those bytes on disk. exportToFolder fixes all the names first, then writes
 * one generation after another and sorts the results into successes and failures, so one failure
 * does not stop the rest. Errors come back as empty values, false or report entries.
 */
#include "ui/generations/GenerationMidiExport.h"

#include "platform/FileIO.h"
#include "platform/ProductFolders.h"

namespace GenerationMidiExport
{
    namespace
    {
        double effectiveTempo (const Generation& generation)
        {
            // The tempo is a divisor when the file is built, so zero or a negative value becomes
            // 120.
            return generation.generationTempo > 0.0 ? generation.generationTempo : 120.0;
        }

        double effectiveSampleRate (const Generation& generation, double fallbackSampleRate)
        {
            if (generation.sampleRateHz > 0.0)
                return generation.sampleRateHz;

            return fallbackSampleRate > 0.0 ? fallbackSampleRate : 44100.0;
        }

        // Letters beyond ASCII are kept without asking the C library, whose answer depends on the
        // host's locale: every code point from U+00C0 up counts as a letter except the two
        // arithmetic signs of Latin-1. None of them is a path separator on any file system.
        bool isKeptCharacter (juce::juce_wchar c)
        {
            // Testing the range first keeps the cast to char lossless.
            if (c < 0x80)
                return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == ' ' || c == '-' || c == '_';

            return c >= 0xc0 && c != 0xd7 && c != 0xf7;
        }
    }

    juce::String makeMidiFileName (const juce::String& fileName)
    {
        auto base = fileName;
        const auto dot = fileName.lastIndexOfChar ('.');

        // A dot in first place does not start an extension: ".mid" becomes "_mid.mid". Only the
        // last extension goes, so "a.b.mid" becomes "a_b.mid".
        if (dot > 0)
            base = fileName.substring (0, dot);

        juce::String safe;

        // Steps by character pointer, because indexing a juce::String scans from its start.
        for (auto p = base.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            safe += isKeptCharacter (c) ? juce::String::charToString (c) : juce::String ("_");
        }

        if (safe.isEmpty())
            safe = "track";

        return safe + ".mid";
    }

    juce::String makeDragFileName (int k, const juce::String& fileName)
    {
        return juce::String (k).paddedLeft ('0', 2) + "_" + makeMidiFileName (fileName);
    }

    double generationLoopSeconds (const Generation& generation)
    {
        // Equal bounds, such as the 0 and 0 stored for a full-length loop, count as no region.
        if (generation.loopStartTime < generation.loopEndTime)
            return generation.loopEndTime - generation.loopStartTime;

        if (generation.midi.getNumEvents() == 0)
            return 0.0;

        const auto rate = generation.sampleRateHz > 0.0 ? generation.sampleRateHz : 44100.0;
        return generation.midi.getLastEventTime() / rate;
    }

    juce::MemoryBlock makeMidiFileData (const Generation& generation, double fallbackSampleRate)
    {
        const auto tempo = effectiveTempo (generation);
        const auto rate = effectiveSampleRate (generation, fallbackSampleRate);

        juce::MidiMessageSequence tempoTrack;
        // Set Tempo takes microseconds per quarter note: 120 BPM gives 500000.
        tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / tempo)), 0.0);

        juce::MidiMessageSequence notes;
        // At 120 BPM and 48000 Hz this is 2 * 480 / 48000 = 0.02, so an event at sample 24000
        // lands on tick 480.
        const auto ticksPerSample = tempo / 60.0 * ticksPerQuarterNote / rate;

        for (const auto metadata : generation.midi)
        {
            auto message = metadata.getMessage();
            message.setTimeStamp (metadata.samplePosition * ticksPerSample);
            notes.addEvent (message);
        }

        // Sorting comes first, because pairing looks for each note-on's note-off among the events
        // after it.
        notes.sort();
        notes.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarterNote);
        file.addTrack (tempoTrack);
        file.addTrack (notes);

        juce::MemoryOutputStream out;

        if (! file.writeTo (out, 1))
            return {};

        return out.getMemoryBlock();
    }

    juce::File createFreshDragFolder()
    {
        const auto folder = platform::getPrivateTempFolder().getChildFile ("melvanta_drag_" + juce::Uuid().toString());
        if (folder.exists() || ! folder.createDirectory())
            return {};
        return folder;
    }

    bool writeMidiFile (const Generation& generation, const juce::File& target, double fallbackSampleRate)
    {
        const auto data = makeMidiFileData (generation, fallbackSampleRate);

        // Even a generation without events yields a header and a tempo track, so an empty block
        // means that serialising failed.
        if (data.isEmpty() || target.isDirectory())
            return false;

        return platform::replaceFileAtomically (target, data.getData(), data.getSize());
    }

    juce::StringArray makeUniqueExportNames (const juce::Array<const Generation*>& generations)
    {
        juce::StringArray names;

        for (const auto* generation : generations)
        {
            // A null entry still takes a name, "track.mid", which keeps the names at the same
            // indexes as the generations for exportToFolder.
            const auto safe = makeMidiFileName (generation != nullptr ? generation->filename : juce::String());
            auto name = safe;

            // Checks against suffixed names too: "a.mid", "a_2.mid", "a.mid" ends with "a_3.mid".
            // Each try starts from the safe name without its four-character extension, so suffixes
            // do not pile up.
            for (int n = 2; names.contains (name, true); ++n)
                name = safe.dropLastCharacters (4) + "_" + juce::String (n) + ".mid";

            names.add (name);
        }

        return names;
    }

    ExportReport exportToFolder (const juce::Array<const Generation*>& generations, const juce::File& folder,
                                 double fallbackSampleRate)
    {
        ExportReport report;
        const auto names = makeUniqueExportNames (generations);

        for (int i = 0; i < generations.size(); ++i)
        {
            const auto target = folder.getChildFile (names[i]);

            // A null generation is reported as failed under its placeholder name.
            if (generations[i] != nullptr && writeMidiFile (*generations[i], target, fallbackSampleRate))
                report.written.add (target);
            else
                report.failedNames.add (names[i]);
        }

        return report;
    }

    juce::String describeFailures (const ExportReport& report, const juce::File& folder)
    {
        return "These files could not be written to " + folder.getFullPathName() + ":\n\n"
               + report.failedNames.joinIntoString ("\n");
    }
}
