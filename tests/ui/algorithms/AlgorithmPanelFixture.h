/*
 * Owns the processor and the panel that the algorithm panel tests work on. SetUp calls beforeStart
 * ahead of start, so a derived fixture can put a config in place before the store comes up. A test
 * calls makePanel before card, because card goes through the panel pointer unchecked.
 */
#pragma once

#include "generator/MelvantaAudioProcessor.h"
#include "tests/support/SettingsFixture.h"
#include "ui/algorithms/AlgorithmPanel.h"

#include <memory>

/** A scratch settings store, an effect-build processor and a Pro tab for it. Message thread. */
class AlgorithmPanelFixture : public SettingsFixture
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
        /* The panel was built on a reference to the processor, so it has to go first. */
        panel.reset();
        processor.reset();
        SettingsFixture::TearDown();
    }

    virtual void beforeStart() {}

    AlgorithmPanel& makePanel (int width = 400, int height = AlgorithmPanel::pageHeight)
    {
        /* Destroys the old panel before building the next, so two panels do not share the
           processor. */
        panel.reset();
        panel = std::make_unique<AlgorithmPanel> (*processor);
        panel->setSize (width, height);
        return *panel;
    }

    AlgorithmButton& card (const juce::String& id)
    {
        for (auto* c : panel->getAllCards())
            if (c->getId() == id)
                return *c;
        throw std::runtime_error ("no card " + id.toStdString());
    }

    std::unique_ptr<MelvantaAudioProcessor> processor;
    std::unique_ptr<AlgorithmPanel> panel;
};
