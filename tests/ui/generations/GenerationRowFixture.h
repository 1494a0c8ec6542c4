/*
 * Lets one generation row be tested without the table around it. The fake owner answers the row
 * from plain public fields and records its calls, while the generation manager and the registry
 * come from a real processor. A test stores a generation through the fixture, binds the returned
 * pointer to the row, then checks the row's geometry, labels and pixels or what the fake recorded.
 * Setup builds processor, owner and row in that order, because the later ones work through
 * references to the earlier ones.
 */
#pragma once

#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/GenerationRowComponent.h"

#include <memory>

/** The table as a row sees it, recording what the row asks of it. */
class FakeRowOwner : public GenerationRowOwner
{
public:
    explicit FakeRowOwner (MelvantaAudioProcessor& p) : processor (p) {}

    GenerationManager& getGenerationManager() override { return processor.getGenerationManager(); }
    MelvantaAudioProcessor& getProcessor() override { return processor; }
    SharedRegistry& getRowRegistry() override { return processor.getRegistry(); }
    int getActiveRowIndex() const override { return activeRowIndex; }
    void setActiveRowIndex (int index) override { activeRowIndex = index; }
    void setActiveRow (int rowIndex) override { activeRowIndex = rowIndex; }
    bool isReceiverMode() const override { return receiverMode; }
    bool isInitialBuildDone() const override { return initialBuildDone; }
    void toggleRowExpanded (int rowIndex) override { toggledRows.add (rowIndex); }
    void rebuildRows (bool) override { ++rebuilds; }
    void updateReceiverUsage() override { ++usageUpdates; }
    void repaintTable() override {}

    /* Keeps the event count and loop end and drops the other arguments. Both fields start at -1,
       so "never sent" differs from an empty buffer or a loop ending at 0. */
    void sendToInput (const juce::MidiBuffer& midi, double, double, double loopEnd) override
    {
        sentEvents = midi.getNumEvents();
        sentLoopEnd = loopEnd;
    }

    void requestRegenerate (const juce::String& algorithmId, const juce::String& generationId) override
    {
        /* Joined in call order, so comparing one array checks the ids, their order and that no
           extra request came. */
        regenerated.add (algorithmId + "/" + generationId);
    }

    void selectionPlayStarted() override { ++playStarted; }
    void selectionPlayStopped() override { ++playStopped; }

    MelvantaAudioProcessor& processor;
    int activeRowIndex = -1;
    bool receiverMode = false;
    bool initialBuildDone = false;
    juce::Array<int> toggledRows;
    int rebuilds = 0, usageUpdates = 0, playStarted = 0, playStopped = 0;
    int sentEvents = -1;
    double sentLoopEnd = -1.0;
    juce::StringArray regenerated;
};

/** A processor prepared at 44100 Hz, its history, a fake table and one 900 px row. */
class GenerationRowTest : public SettingsFixture
{
protected:
    static constexpr double rate = 44100.0;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        start();
        processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
        processor->prepareToPlay (rate, 512);
        owner = std::make_unique<FakeRowOwner> (*processor);
        row = std::make_unique<GenerationRowComponent> (*owner);
        row->setSize (900, GenerationRowComponent::collapsedHeight);
    }

    void TearDown() override
    {
        /* Reverse of the setup order: the row must go before the owner it refers to, and the owner
           before its processor. */
        row.reset();
        owner.reset();
        processor.reset();
        SettingsFixture::TearDown();
    }

    /** Adds a generation of two notes (C3 for 1 s from 0, E3 from 1 s to 2 s) and returns the
        history's element. */
    Generation* addGeneration (const juce::String& id, std::function<void (Generation&)> configure = {})
    {
        Generation g;
        g.id = id;
        g.filename = "ShrinkExpand_3.mid";
        g.transformationType = "Shrink/Expand";
        g.algorithmName = "shrinkexpand";
        g.midi = guitest::notesBuffer ({ { 60, 0.0, 1.0 }, { 64, 1.0, 1.0 } }, rate);
        /* Runs before the generation is stored, so the manager receives the edited values. It must
           leave the id alone, since the lookup below uses the argument. */
        if (configure)
            configure (g);

        processor->getGenerationManager().addGeneration (g);
        return processor->getGenerationManager().findGeneration (id);
    }

    void bind (Generation* g, int index = 0, bool expanded = false)
    {
        /* No table sizes the row here, so the height has to be matched to the expansion by hand. */
        row->setSize (900, expanded ? GenerationRowComponent::expandedHeight : GenerationRowComponent::collapsedHeight);
        row->setGeneration (g, index, expanded);
    }

    void clickAt (juce::Point<int> p)
    {
        const auto pf = p.toFloat();
        row->mouseDown (guitest::mouseEvent (*row, pf, guitest::leftButton(), pf));
        row->mouseUp (guitest::mouseEvent (*row, pf, guitest::leftButton(), pf));
    }

    /* Pads the hex number to 32 digits, the length of a UUID without dashes: 26 becomes thirty
       zeros and "1a". */
    static juce::String makeId (int n) { return juce::String::toHexString (n).paddedLeft ('0', 32); }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::unique_ptr<FakeRowOwner> owner;
    std::unique_ptr<GenerationRowComponent> row;
};
