/*
 * Supports the arranger tests with a fixture that builds inputs, runs the algorithm and collects
 * what came out. A test writes a chord or melody file, packs its settings with params, and hands
 * both to arrange for a full run or to regenerate for one named track. regenerate writes into the
 * same output folder that snapshotOutput reads, so a snapshot before and after it shows which
 * files changed.
 */
#pragma once

#include "algorithms/ArrangerAlgorithm.h"
#include "tests/algorithms/AlgorithmFileTest.h"
#include "tests/algorithms/MidiTestFiles.h"
#include "tests/algorithms/TimeLimit.h"
#include "theory/SeededRandom.h"

#include <chrono>
#include <map>
#include <utility>

/** AlgorithmFileTest with a fixed seed clock (the members that seed from the clock repeat
    themselves) and a time limit on every run. */
class ArrangerTest : public AlgorithmFileTest
{
protected:
    using Files = std::map<juce::String, juce::MemoryBlock>;

    static constexpr std::chrono::seconds timeLimit { 60 };

    void SetUp() override
    {
        /* The base fixture is set up first and the clock fixed afterwards; a test can call
           fixSeedClock again to move to another time. */
        AlgorithmFileTest::SetUp();
        fixSeedClock (1700000000000);
    }

    static juce::var params (std::initializer_list<std::pair<const char*, juce::var>> entries)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : entries)
            object->setProperty (key, value);
        /* The var shares ownership of the reference-counted object, so the new above needs no
           delete. A key given twice keeps its later value. */
        return juce::var (object);
    }

    /* Tests that recompute derived seeds repeat the default 12345, so changing it here breaks
       them. */
    std::vector<AlgorithmResult> arrange (const juce::File& source, const juce::var& parameters, juce::int64 seed = 12345,
                                          int variationCount = 1)
    {
        return runWithinTimeLimit (timeLimit, [&] { return processWith<ArrangerAlgorithm> (source, variationCount, parameters, seed); });
    }

    AlgorithmResult regenerate (const juce::File& source, const juce::var& parameters, const juce::String& trackName,
                                juce::int64 seed)
    {
        return runWithinTimeLimit (timeLimit, [&] {
            return ArrangerAlgorithm().regenerateTrack (source, outputFolder, { parameters, seed }, trackName);
        });
    }

    /** Every file of the output folder with its bytes. */
    Files snapshotOutput() const
    {
        Files files;
        /* The false keeps the search to the folder itself; files in subfolders are not in the
           snapshot. */
        for (const auto& file : outputFolder.findChildFiles (juce::File::findFiles, false))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            files[file.getFileName()] = bytes;
        }
        return files;
    }

    /* Keeps the order of the results, so names and positions can be checked in one comparison. */
    static std::vector<juce::String> names (const std::vector<AlgorithmResult>& results)
    {
        std::vector<juce::String> list;
        for (const auto& result : results)
            list.push_back (result.name);
        return list;
    }

    /** A chord input: C, F, G and A minor, one bar each. */
    juce::File writeChordInput (const juce::String& name = "chords.mid") const
    {
        std::vector<midi_test_files::Note> notes;
        const int chords[4][3] = { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 69, 72, 76 } };
        for (int bar = 0; bar < 4; ++bar)
            for (auto pitch : chords[bar])
                notes.push_back ({ pitch, bar * 1920, 1920 });
        return midi_test_files::writeNotes (input (name), notes);
    }

    /** A melody input: sixteen quarter notes in C major over four bars. */
    juce::File writeMelodyInput (const juce::String& name = "melody.mid") const
    {
        std::vector<midi_test_files::Note> notes;
        const int pitches[] = { 60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 71, 67, 65, 64 };
        for (int i = 0; i < 16; ++i)
            notes.push_back ({ pitches[i], i * 480, 480 });
        return midi_test_files::writeNotes (input (name), notes);
    }
};
