#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class GenerationManager;
class MelvantaAudioProcessor;
class SharedRegistry;

/** What a generation row needs of the table that holds it: the history, the processor, the
    table's registry client, its playback marker (activeRowIndex: a row index, -1 none, -2 the
    checked generations play together, -3 live clips play), its modes and its callbacks.

    GenerationsTable implements it; row tests implement it with a small fake. Message thread only.
*/
class GenerationRowOwner
{
public:
    virtual ~GenerationRowOwner() = default;

    virtual GenerationManager& getGenerationManager() = 0;
    virtual MelvantaAudioProcessor& getProcessor() = 0;

    /** The table's own registry client (routing slots of the rows). */
    virtual SharedRegistry& getRowRegistry() = 0;

    virtual int getActiveRowIndex() const = 0;
    /** A plain store of activeRowIndex; the caller rebuilds when it says so. */
    virtual void setActiveRowIndex (int index) = 0;
    /** Marks a row as playing and refreshes the rows' playing state (the table's setActiveRow). */
    virtual void setActiveRow (int rowIndex) = 0;

    virtual bool isReceiverMode() const = 0;
    /** True once the table's first rebuild has finished; later bindings flash. */
    virtual bool isInitialBuildDone() const = 0;

    virtual void toggleRowExpanded (int rowIndex) = 0;
    virtual void rebuildRows (bool scrollToNewest) = 0;
    /** Refreshes every row's used-targets set after a routing change. */
    virtual void updateReceiverUsage() = 0;
    virtual void repaintTable() = 0;

    // The table's callbacks; each does nothing when the table has none set.
    virtual void sendToInput (const juce::MidiBuffer& midi, double sampleRate, double tempo, double loopEndSeconds) = 0;
    virtual void requestRegenerate (const juce::String& algorithmId, const juce::String& generationId) = 0;
    virtual void selectionPlayStarted() = 0;
    virtual void selectionPlayStopped() = 0;
};
