/*
 * Checks the receiver processor on its own, without a generator: first the bus layout and names of
 * both variants, then one processed block that must come out silent, keep the host's MIDI and
 * allocate nothing.
 */
#include "receiver/MelvantaReceiverProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

class MelvantaReceiverProcessorTest : public SettingsFixture
{
};

TEST_F (MelvantaReceiverProcessorTest, bothBuildsHaveOneStereoOutputAndNoInput)
{
    for (auto variant : { PluginVariant::effect, PluginVariant::instrument })
    {
        MelvantaReceiverProcessor p (variant);
        EXPECT_EQ (p.getName(), variant == PluginVariant::effect ? "Melvanta Receiver" : "Melvanta Receiver Instrument");
        EXPECT_EQ (p.isMidiEffect(), variant == PluginVariant::effect);
        EXPECT_EQ (p.getBusCount (true), 0);
        // Must stop the test on failure, since getBus returns null for a missing bus and the next
        // check dereferences it.
        ASSERT_EQ (p.getBusCount (false), 1);
        EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

        // Differs from the accepted layout only in its channel set; the second layout keeps the
        // stereo output and adds an input.
        juce::AudioProcessor::BusesLayout mono;
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_FALSE (p.checkBusesLayoutSupported (mono));
        juce::AudioProcessor::BusesLayout withInput;
        withInput.inputBuses.add (juce::AudioChannelSet::stereo());
        withInput.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_FALSE (p.checkBusesLayoutSupported (withInput));
    }
}

TEST_F (MelvantaReceiverProcessorTest, outputsSilenceAndLetsHostMidiThrough)
{
    MelvantaReceiverProcessor p (PluginVariant::effect);
    p.setRateAndBufferSizeDetails (44100.0, 256);
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> audio (2, 256);
    // Non-zero samples make the silence check meaningful: a block left untouched would have
    // magnitude 0.7.
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), 0.7f, 256);
    juce::FloatVectorOperations::fill (audio.getWritePointer (1), -0.7f, 256);
    juce::MidiBuffer midi;
    // Reserved before counting starts, so growth of the test's own buffer is not charged to
    // processBlock.
    midi.ensureSize (1024);
    midi.addEvent (juce::MidiMessage::noteOn (5, 64, (juce::uint8) 90), 12);

    {
        ScopedAllocationCounter counter;
        p.processBlock (audio, midi);
        EXPECT_EQ (counter.getCount(), 0);
    }
    EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).samplePosition, 12);
}
