#pragma once

#include "generator/MelvantaAudioProcessor.h"
#include "tests/support/SettingsFixture.h"
#include "ui/input/LeftPanel.h"

#include <memory>

/** A scratch settings store, an effect-build processor and, on request, a left panel for it.
    Message thread. */
class InputPanelFixture : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        beforeStart();
        start();
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
    }

    void TearDown() override
    {
        panel.reset();
        processor.reset();
        SettingsFixture::TearDown();
    }

    /** Drops the panel and the processor and starts over with an empty product folder. */
    void restartWithFreshSettings()
    {
        panel.reset();
        processor.reset();
        PluginLogger::getInstance().shutdown();
        SettingsManager::resetInstanceForTesting();
        dataRoot.reset();   // first: its destructor puts the previous root back
        dataRoot = std::make_unique<ScopedDataRoot>();
        getProductFolder().createDirectory();
        beforeStart();
        start();
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
    }

    /** Runs before the store loads: a test fixture may write its config here. */
    virtual void beforeStart() {}

    LeftPanel& makePanel (int width = 400, int height = 670)
    {
        panel.reset();
        panel = std::make_unique<LeftPanel> (*processor);
        panel->setSize (width, height);
        return *panel;
    }

    /** Makes this MIDI the processor's take, as a restored plug-in state would. */
    void giveProcessorTake (const juce::MidiBuffer& midi, double tempo, double durationSeconds)
    {
        processor->setRecording (midi);
        processor->getRecorder().setTakeFormat (processor->getPreparedSampleRate(), tempo);
        processor->setRecordingTempo (tempo);
        processor->setRecordingDuration (durationSeconds);
        processor->setInputLoopRegion (0.0, 0.0);
    }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::unique_ptr<LeftPanel> panel;
};

/** Notes at seconds, turned into sample positions at a rate. */
struct TestNote
{
    int pitch;
    double startSeconds, endSeconds;
    int channel = 1;
    int velocity = 100;
};

inline juce::MidiBuffer makeTake (const std::vector<TestNote>& notes, double rate = 44100.0)
{
    juce::MidiBuffer midi;
    for (const auto& n : notes)
    {
        midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.pitch, (juce::uint8) n.velocity),
                       (int) std::llround (n.startSeconds * rate));
        midi.addEvent (juce::MidiMessage::noteOff (n.channel, n.pitch), (int) std::llround (n.endSeconds * rate));
    }
    return midi;
}

/** Three-note chords, one after another, each `seconds` long with a short gap before the next. */
inline std::vector<TestNote> blockChords (const std::vector<std::vector<int>>& chords, double seconds, int channel = 1)
{
    std::vector<TestNote> notes;
    for (size_t i = 0; i < chords.size(); ++i)
        for (const auto pitch : chords[i])
            notes.push_back ({ pitch, (double) i * seconds, ((double) i + 0.95) * seconds, channel });
    return notes;
}
