#include "generator/GenerationManager.h"

#include <gtest/gtest.h>

#include <thread>

TEST (Generation, defaultRecordHasItsDocumentedValues)
{
    const auto before = juce::Time::currentTimeMillis();
    const Generation generation;

    EXPECT_TRUE (generation.id.isEmpty() && generation.filename.isEmpty() && generation.midi.isEmpty());
    EXPECT_TRUE (generation.parameters.isVoid());
    EXPECT_FALSE (generation.isFavorite || generation.isSelectedForPlay);
    EXPECT_GE (generation.timestamp, before);
    EXPECT_LE (generation.timestamp, juce::Time::currentTimeMillis());
    EXPECT_DOUBLE_EQ (generation.generationTempo, 120.0);
    EXPECT_DOUBLE_EQ (generation.sampleRateHz, 44100.0);
    EXPECT_DOUBLE_EQ (generation.loopStartTime, 0.0);
    EXPECT_DOUBLE_EQ (generation.loopEndTime, 0.0);
}

TEST (Generation, movingLeavesTheSourceEmptyButUsable)
{
    Generation source;
    source.id = "abc";
    source.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    source.parameters = juce::JSON::parse (R"({ "a": 1 })");
    source.loopEndTime = 4.0;

    juce::Array<Generation> list;
    list.add (std::move (source));

    EXPECT_EQ (list[0].id, "abc");
    EXPECT_EQ (list[0].midi.getNumEvents(), 1);
    EXPECT_DOUBLE_EQ (list[0].loopEndTime, 4.0);
    EXPECT_TRUE (source.id.isEmpty());      // NOLINT: the moved-from record is checked on purpose
    EXPECT_TRUE (source.midi.isEmpty());
    EXPECT_TRUE (source.parameters.isVoid());

    source = list[0];
    EXPECT_EQ (source.id, "abc");
}

TEST (GenerationManager, countFollowsAdditionsAndReadsFromAnotherThread)
{
    GenerationManager manager;
    EXPECT_EQ (manager.getNumGenerations(), 0);

    manager.addGeneration ({});
    juce::Array<Generation> two;
    two.add ({});
    two.add ({});
    manager.addGenerations (two);

    int seenOnWorker = -1;
    std::thread ([&] { seenOnWorker = manager.getNumGenerations(); }).join();
    EXPECT_EQ (seenOnWorker, 3);
    EXPECT_EQ (manager.getGenerations().size(), 3);
}
