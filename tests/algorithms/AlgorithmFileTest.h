#pragma once

#include "algorithms/BaseAlgorithm.h"
#include "tests/support/SettingsFixture.h"
#include "theory/SeededRandom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/** A scratch product folder whose log takes DEBUG lines (the algorithms' parameters show there),
    with the seed clock put back after each test. */
class DebugLoggingTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        writeConfig (R"({ "logging": { "level": "DEBUG" } })");
        start();
    }

    void TearDown() override
    {
        setSeedClockForTesting ({});
        SettingsFixture::TearDown();
    }

    /** Seeds taken from the clock repeat themselves from now on. */
    static void fixSeedClock (juce::int64 nowMs)
    {
        setSeedClockForTesting ([nowMs] { return nowMs; });
    }
};

/** DebugLoggingTest with an empty output folder "out" for an algorithm's files and input files
    beside it, for the tests that run an algorithm on real files. */
class AlgorithmFileTest : public DebugLoggingTest
{
protected:
    void SetUp() override
    {
        DebugLoggingTest::SetUp();
        outputFolder = getProductFolder().getChildFile ("out");
        outputFolder.createDirectory();
    }

    juce::File input (const juce::String& name = "input.mid") const { return getProductFolder().getChildFile (name); }

    /** One process call of a fresh Algorithm on source, writing into the output folder. */
    template <typename Algorithm>
    std::vector<AlgorithmResult> processWith (const juce::File& source, int variationCount, const juce::var& parameters,
                                              juce::int64 seed) const
    {
        std::vector<AlgorithmResult> results;
        Algorithm().process (results, source, outputFolder, { parameters, seed }, variationCount);
        return results;
    }

    /** Empties the output folder between the cases of one test. */
    void resetOutputFolder()
    {
        outputFolder.deleteRecursively();
        outputFolder.createDirectory();
    }

    void expectNoOutputFiles() const
    {
        EXPECT_EQ (outputFolder.getNumberOfChildFiles (juce::File::findFiles), 0);
    }

    /** A variation that failed with exactly this text and names no file. */
    static void expectFailure (const AlgorithmResult& result, const juce::String& error)
    {
        EXPECT_FALSE (result.success);
        EXPECT_EQ (result.errorMessage, error);
        EXPECT_TRUE (result.outputPath.isEmpty());
    }

    /** A track written back event for event: the same times and the same bytes. */
    static void expectSameEvents (const juce::MidiMessageSequence& actual, const juce::MidiMessageSequence& expected)
    {
        ASSERT_EQ (actual.getNumEvents(), expected.getNumEvents());
        for (int i = 0; i < expected.getNumEvents(); ++i)
        {
            SCOPED_TRACE ("event " + std::to_string (i));
            const auto& a = actual.getEventPointer (i)->message;
            const auto& e = expected.getEventPointer (i)->message;
            EXPECT_EQ (a.getTimeStamp(), e.getTimeStamp());
            EXPECT_EQ (juce::MemoryBlock (a.getRawData(), (size_t) a.getRawDataSize()),
                       juce::MemoryBlock (e.getRawData(), (size_t) e.getRawDataSize()));
        }
    }

    static juce::MemoryBlock bytesOf (const AlgorithmResult& result)
    {
        juce::MemoryBlock block;
        juce::File (result.outputPath).loadFileAsData (block);
        return block;
    }

    juce::File outputFolder;
};
