#pragma once

#include "generator/GenerationManager.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MelvantaAudioProcessor;

/** The right half of the generator's window until the generation views exist: it paints what
    will be there (the generations table with its playback, export, delete and selection buttons,
    and the Receiver, DAW-Sync, Live Mode and play-both toggles) and how many generations the
    history holds, and carries the table's callbacks that the editor already wires.

    Message thread only; the generation manager and the processor are not owned.
*/
class RightPanelStandIn : public juce::Component,
                          private juce::Timer
{
public:
    /** The generations table's members that the editor assigns and calls. */
    struct GenerationsTable
    {
        std::function<void (const juce::String& algorithmId, const juce::String& generationId)> onRegenerateRequested;
        std::function<void (const juce::MidiBuffer&, double sampleRate, double tempo, double lengthSeconds)> onSendToInput;
        std::function<void()> onSelectionPlayStarted;
        std::function<void()> onSelectionPlayStopped;

        /** The playing row, -1 for none. */
        void setActiveRow (int rowIndex) noexcept { activeRow = rowIndex; }
        int getActiveRow() const noexcept { return activeRow; }

    private:
        int activeRow = -1;
    };

    RightPanelStandIn (GenerationManager& generationManager, MelvantaAudioProcessor& processor);
    ~RightPanelStandIn() override;

    GenerationsTable& getGenerationsTable() noexcept { return table; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    GenerationManager& generationManager;
    GenerationsTable table;
    int shownCount = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RightPanelStandIn)
};
