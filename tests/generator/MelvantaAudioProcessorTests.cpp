/*
 * Checks the processor as a host meets it: accepted bus layouts, names, the editor, the log lines
 * written on construction and the handling of blocks. Both variants are covered, the effect with
 * an input bus and the instrument without one. Block tests set the layout, prepare, process and
 * release in that order, and count allocations around processBlock alone. The last test goes
 * through the same steps while nothing can be written to disk, then makes room and checks what was
 * kept.
 */
#include "generator/FallbackEditor.h"
#include "generator/MelvantaAudioProcessor.h"
#include "platform/FileIO.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/SettingsFixture.h"

#include <map>

namespace
{
    using Layout = juce::AudioProcessor::BusesLayout;

    // A disabled channel set still adds a bus, so this layout has one input bus even when the
    // input is off.
    Layout makeLayout (juce::AudioChannelSet input, juce::AudioChannelSet output)
    {
        Layout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    // Has no input bus at all, which differs from a disabled one. The instrument has to accept
    // both forms.
    Layout outputOnly (juce::AudioChannelSet output)
    {
        Layout layout;
        layout.outputBuses.add (output);
        return layout;
    }

    // The events lie on three channels and include the first and last sample of a 512-sample
    // block, where an event is most easily lost at the edges.
    juce::MidiBuffer makeHostMidi()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 33), 17);
        midi.addEvent (juce::MidiMessage::pitchWheel (3, 12000), 100);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 511);
        return midi;
    }

    // Turns positions and raw bytes into text, so one comparison covers order, timing and content,
    // and a failure prints readable events. It allocates, so it must stay outside the counted
    // scope.
    juce::String describe (const juce::MidiBuffer& midi)
    {
        juce::String text;
        for (const auto metadata : midi)
            text << metadata.samplePosition << ":" << juce::String::toHexString (metadata.data, metadata.numBytes) << " ";
        return text;
    }
}

TEST (MelvantaAudioProcessorLayouts, eachBuildAcceptsExactlyItsLayouts)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto off = juce::AudioChannelSet::disabled();

    struct Case
    {
        PluginVariant variant;
        Layout layout;
        bool supported;
        const char* what;
    };
    const Case cases[] = {
        { PluginVariant::effect, makeLayout (stereo, stereo), true, "effect stereo in" },
        { PluginVariant::effect, makeLayout (mono, stereo), true, "effect mono in" },
        { PluginVariant::effect, makeLayout (off, stereo), true, "effect input disabled" },
        { PluginVariant::effect, makeLayout (stereo, mono), false, "effect mono out" },
        { PluginVariant::effect, makeLayout (juce::AudioChannelSet::create5point1(), stereo), false, "effect surround in" },
        { PluginVariant::effect, makeLayout (stereo, off), false, "effect output disabled" },
        { PluginVariant::instrument, outputOnly (stereo), true, "instrument stereo out" },
        { PluginVariant::instrument, makeLayout (off, stereo), true, "instrument input disabled" },
        { PluginVariant::instrument, makeLayout (mono, stereo), false, "instrument with input" },
        { PluginVariant::instrument, outputOnly (mono), false, "instrument mono out" },
    };
    // The check is static and needs no processor, so layouts that a processor would refuse can be
    // tried as well.
    for (auto& c : cases)
        EXPECT_EQ (MelvantaAudioProcessor::isLayoutSupportedFor (c.variant, c.layout), c.supported) << c.what;
}

// Gives the tests below the settings fixture under a name of their own. Nothing is started here,
// so a test that needs the log calls start() itself.
class MelvantaAudioProcessorTest : public SettingsFixture
{
};

TEST_F (MelvantaAudioProcessorTest, identityAndBusesOfBothBuilds)
{
    MelvantaAudioProcessor effect (PluginVariant::effect);
    MelvantaAudioProcessor instrument (PluginVariant::instrument);

    EXPECT_EQ (effect.getName(), "Melvanta Master");
    EXPECT_EQ (instrument.getName(), "Melvanta Master Instrument");
    // Stops the test if the input bus is absent, since getBus would then return null and the next
    // line would dereference it.
    ASSERT_EQ (effect.getBusCount (true), 1);
    EXPECT_EQ (effect.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (effect.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (effect.getTotalNumInputChannels(), 2);
    EXPECT_EQ (instrument.getBusCount (true), 0);
    EXPECT_EQ (instrument.getTotalNumOutputChannels(), 2);
    for (auto* p : { &effect, &instrument })
    {
        EXPECT_TRUE (p->acceptsMidi());
        EXPECT_TRUE (p->producesMidi());
        EXPECT_FALSE (p->isMidiEffect());
    }
}

TEST_F (MelvantaAudioProcessorTest, withoutAnEditorFactoryTheFallbackEditorNamesThePlugin)
{
    // Nothing in this program installs the real editor's factory.
    std::map<PluginVariant, int> nameWidths;
    for (auto variant : { PluginVariant::effect, PluginVariant::instrument })
    {
        MelvantaAudioProcessor processor (variant);
        ASSERT_TRUE (processor.hasEditor());
        // The caller owns the editor that createEditor returns. It is declared after the
        // processor, so it is destroyed first and its reference to the processor stays valid.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        ASSERT_NE (dynamic_cast<FallbackEditor*> (editor.get()), nullptr);
        EXPECT_EQ (&editor->processor, &processor);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 640, 400));

        // A dark window with the plug-in's name in orange across its middle.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), false, 1.0f);
        EXPECT_EQ (image.getPixelAt (4, 4), juce::Colour (0xff1e1e1e));
        // Grows into the smallest rectangle around the pixels of exactly the text colour. Blended
        // pixels at the edges of letters do not match, which is one reason the centre is checked
        // with a tolerance.
        juce::Rectangle<int> ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == juce::Colour (0xffff8c1a))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        EXPECT_FALSE (ink.isEmpty()) << processor.getName();
        // Half of the 640 by 400 window is 320 across and 200 down.
        EXPECT_NEAR (ink.getCentreY(), 200, 6) << processor.getName();
        EXPECT_NEAR (ink.getCentreX(), 320, 6) << processor.getName();
        EXPECT_LT (ink.getHeight(), 30) << "one line";
        nameWidths[variant] = ink.getWidth();
    }
    // Compares the two widths with each other rather than with fixed numbers, which would depend
    // on the font. A window showing the same name for both variants would fail.
    EXPECT_GT (nameWidths[PluginVariant::instrument], nameWidths[PluginVariant::effect] + 50)
        << "the longer name, \"Melvanta Master Instrument\"";
}

TEST_F (MelvantaAudioProcessorTest, constructionWritesTheBannerLines)
{
    // Logging has to run before the processor is built, because the lines checked here are written
    // during construction.
    start();
    MelvantaAudioProcessor processor (PluginVariant::instrument);
    const auto log = readLog();
    EXPECT_TRUE (log.contains ("[INFO] Melvanta Master Instrument v1.1.6 (")) << log;
    EXPECT_TRUE (log.contains (" | JUCE 7.0.5\n")) << log;
    EXPECT_TRUE (log.contains ("[INFO] System: ")) << log;
    EXPECT_TRUE (log.contains (" MB RAM | x86_64\n")) << log;
}

TEST_F (MelvantaAudioProcessorTest, blockPassesAudioAndMidiThroughWithoutAllocating)
{
    constexpr int blockSize = 512;
    struct Case
    {
        PluginVariant variant;
        juce::AudioChannelSet input;
        float expectedLeft, expectedRight;
    };
    // Left and right differ in the stereo case, so swapped channels would show. Where there is no
    // input, the output must be silence and not the value 9 that the buffer held before.
    const Case cases[] = {
        { PluginVariant::effect, juce::AudioChannelSet::stereo(), 0.25f, -0.5f },
        { PluginVariant::effect, juce::AudioChannelSet::mono(), 0.25f, 0.25f },   // mono feeds both sides
        { PluginVariant::effect, juce::AudioChannelSet::disabled(), 0.0f, 0.0f },
        { PluginVariant::instrument, juce::AudioChannelSet::disabled(), 0.0f, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription());
        MelvantaAudioProcessor processor (c.variant);
        auto layout = processor.getBusesLayout();
        // Only the effect has an input bus to replace. The instrument's list is empty, so there is
        // no element 0 to refer to.
        if (c.variant == PluginVariant::effect)
            layout.inputBuses.getReference (0) = c.input;
        ASSERT_TRUE (processor.setBusesLayout (layout));
        // Stores the rate and block size that the processor reports about itself; prepareToPlay on
        // its own does not set them. The layout comes before both, as the channel counts have to
        // be settled by then.
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);

        // The host's buffer: inputs first, outputs beyond the inputs hold junk.
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        const auto numInputs = processor.getTotalNumInputChannels();
        // With mono input, channel 0 gets 0.25 and channel 1 gets 9, so the expected 0.25 on the
        // right can only come from copying the left.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (audio.getWritePointer (ch), ch < numInputs ? (ch == 0 ? 0.25f : -0.5f) : 9.0f, blockSize);

        auto midi = makeHostMidi();
        // Reserves room ahead of time, so that growth of the buffer's storage is not counted as an
        // allocation by the block.
        midi.ensureSize (4096);
        const auto before = describe (midi);
        long allocations = 0;
        {
            // The count is copied out before the counter's scope ends. The checks come after it,
            // because building their messages may allocate too.
            ScopedAllocationCounter counter;
            processor.processBlock (audio, midi);
            allocations = counter.getCount();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (describe (midi), before);
        EXPECT_FLOAT_EQ (audio.getSample (0, 0), c.expectedLeft);
        // Looks at the last sample as well as the first, to catch a block that is only partly
        // filled.
        EXPECT_FLOAT_EQ (audio.getSample (0, blockSize - 1), c.expectedLeft);
        EXPECT_FLOAT_EQ (audio.getSample (1, 0), c.expectedRight);
        EXPECT_FLOAT_EQ (audio.getSample (1, blockSize - 1), c.expectedRight);
        processor.releaseResources();
    }
}

TEST_F (MelvantaAudioProcessorTest, onAFullDiskThePluginGoesOnAndLosesNoSettingsOrHistory)
{
    // The file starts with grouping mode 1 and the session later sets 2, so the two values tell
    // the old file from the new one.
    writeConfig (R"({"groupingMode": 1})");
    const auto configBefore = configFile().loadFileAsString();

    // The disk is full from before the plug-in loads.
    platform::setWriteLimitForTesting (0);
    {
        MelvantaAudioProcessor processor (PluginVariant::instrument);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        // A generation feeds the input history, which cannot take it.
        Generation generation;
        generation.id = "0123456789abcdef0123456789abcdef";
        generation.filename = "Full disk";
        generation.midi = makeHostMidi();
        generation.sampleRateHz = 48000.0;
        processor.getGenerationManager().addGeneration (generation);
        EXPECT_EQ (processor.getGenerationManager().getNumGenerations(), 1) << "the generation itself is kept";
        // An entry whose data could not be written must not be listed, or the history would point
        // to content that does not exist.
        EXPECT_TRUE (SettingsManager::getInstance().getMidiHistory().isEmpty());
        // Changes a setting while it cannot be written. The value has to stay in memory until a
        // later save succeeds.
        SettingsManager::getInstance().setGroupingMode (2);

        // The blocks go on as before, without allocating, while the log has nowhere to go.
        juce::AudioBuffer<float> audio (2, 512);
        for (int block = 0; block < 50; ++block)
        {
            // A new buffer for each block keeps the input the same, so a change in one block
            // cannot carry over into the next.
            auto midi = makeHostMidi();
            midi.ensureSize (4096);
            const auto before = describe (midi);
            audio.clear();
            long allocations = 0;
            {
                ScopedAllocationCounter counter;
                processor.processBlock (audio, midi);
                allocations = counter.getCount();
            }
            // Stops at the first bad block instead of repeating the same failure up to 50 times.
            ASSERT_EQ (allocations, 0);
            ASSERT_EQ (describe (midi), before);
        }

        // One notice has to name both things that could not be written, the settings and the input
        // history.
        const auto notice = SettingsManager::getInstance().takeWriteFailureNotice();
        EXPECT_TRUE (notice.contains ("config.json")) << notice;
        EXPECT_TRUE (notice.contains ("MIDI input history")) << notice;
        processor.releaseResources();
    }
    // Lifted only after the processor's scope has closed, so its destruction also runs with the
    // disk full.
    platform::setWriteLimitForTesting (-1);

    // A write that emptied the file before failing would lose the earlier settings, so the old
    // content has to be there to the letter.
    EXPECT_EQ (configFile().loadFileAsString(), configBefore) << "the previous config.json is not intact";
    // Failed writes must not leave partial files behind in the history folder.
    EXPECT_EQ (getProductFolder().getChildFile ("Cache/history").findChildFiles (juce::File::findFiles, false).size(), 0);

    // With room again the settings of the session are written at the next save.
    EXPECT_TRUE (SettingsManager::getInstance().save());
    // Drops the instance that still holds 2 in memory, so the value read next has to come from the
    // file just saved.
    SettingsManager::resetInstanceForTesting();
    EXPECT_EQ (SettingsManager::getInstance().getGroupingMode(), 2);
}
