#pragma once

#include "core/PluginVariant.h"
#include "registry/SharedRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The receiver plug-in's processor, in its effect build (a MIDI effect) or instrument build.

    It claims a slot of the shared receiver registry under an id of its own, keeps the slot alive
    from its registry thread, and in every block emits on its track the MIDI that a generator wrote
    into the slot. A generator's reset request, or losing the slot, silences every note it sounded.
    Its audio output is silence; host MIDI passes through.

    The id and the display name are the plug-in state, so a reopened project registers under the
    same id again and generations routed to it by id find it. A restored id that another live
    instance already holds (a duplicated track) is not taken over: the instance keeps its own.

    Threads:
    - audio thread: processBlock only; no lock, no allocation, no file access. It reads the slot
      and the id through atomics and alone touches the held-notes table and the carried events.
    - registry thread "MelvantaReceiverRegistryThread": heartbeats and re-registration, about once
      a second, every 250 ms while the audio thread reports the slot is not owned. Its waits for
      locks are bounded and retried, so it ends promptly when asked to.
    - message thread: construction, destruction, state, setDisplayName, the editor.
    Registration, renaming and state restores exclude each other through one mutex; the display
    name and id are read under a spin lock that is held only to copy them.
*/
class MelvantaReceiverProcessor : public juce::AudioProcessor,
                                  private juce::Thread
{
public:
    explicit MelvantaReceiverProcessor (PluginVariant variant);
    ~MelvantaReceiverProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return variant == PluginVariant::effect; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}

    /** The display name and the id, each as UTF-8 followed by a 0 byte. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Keeps or restores the slot; `reason` only goes into log lines. Not the audio thread. */
    void checkRegistration (const juce::String& reason);

    /** A blank name falls back to "Receiver <slot + 1>" or "Disconnected". Message thread. */
    void setDisplayName (const juce::String& name);

    /** Any thread but the audio thread. */
    juce::String getDisplayName() const;
    juce::String getUuid() const;

    /** The slot this instance believes it owns, -1 for none. Any thread. */
    int getSlot() const noexcept { return slot.load(); }

    /** Milliseconds since 1970 of the last block that read MIDI from the slot. Any thread. */
    juce::int64 getLastMidiReceivedMs() const noexcept { return lastMidiReceivedMs.load(); }

    /** This instance's reader totals on a slot: events read and passed on, and discarded. Any thread. */
    SharedRegistry::EventCounts getEventCounts (int slotIndex) const noexcept { return registry.getEventCounts (slotIndex); }

    /** True while the registry says this instance's slot carries its id. Any thread. */
    bool isConnected() const;

    /** No slot, and all five slots are owned by others. Any thread. */
    bool shouldShowMaxReceivers() const;

    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

private:
    void run() override;
    /** One log line per slot this instance read from: events read and discarded. */
    void logEventTotals();

    void checkRegistrationLocked (const juce::String& reason);
    void setDisplayNameLocked (const juce::String& name);
    void setUuidLocked (const juce::String& newUuid);
    bool isHeldByAnotherLiveInstance (const juce::String& id) const;
    juce::String describeForLog() const;

    // Audio thread only.
    void emitEvent (juce::MidiBuffer& midi, const juce::MidiMessageMetadata& event, int samplePosition);
    void emitCarriedEvents (juce::MidiBuffer& midi, int numSamples);
    void emitReadEvents (juce::MidiBuffer& midi, int numSamples);
    void carryEvent (const juce::MidiMessageMetadata& event, int samplePosition);
    void silenceEverything (juce::MidiBuffer& midi);

    const PluginVariant variant;

    SharedRegistry registry;
    std::atomic<int> slot { -1 };
    std::atomic<int> lastReportedSlot { -2 };

    // Written under registrationMutex and nameLock together; read under either.
    juce::String displayName;
    juce::String uuid;
    mutable juce::SpinLock nameLock;

    // The id as the audio thread sees it: an immutable copy, published by pointer. Copies are kept
    // until destruction, so the audio thread never reads one that is being freed.
    std::atomic<const juce::String*> audioUuid { nullptr };
    std::vector<std::unique_ptr<const juce::String>> publishedUuids;

    std::atomic<bool> repairRequested { false };
    std::atomic<juce::int64> lastMidiReceivedMs { 0 };

    // Counts successful registrations: a change tells the audio thread that the slot was lost and
    // claimed again between two of its blocks.
    std::atomic<juce::uint32> registrationCount { 0 };

    std::mutex registrationMutex;

    // Audio thread only.
    bool heldNotes[numChannels][numNotes] {};
    bool ownedInLastBlock = false;
    juce::uint32 registrationSeenByAudio = 0;
    juce::MidiBuffer incoming, carried, carriedNext;
    int carriedFromSlot = -1;   // the slot whose ring the carried events were read from
    // Where the last event of the block's output and of `carried` sits, so that events in order
    // are appended instead of placed by addEvent's walk from the first event.
    int lastOutputPosition = 0, lastCarriedPosition = 0;
    // No event read from the ring is placed before this position of the block: the one the
    // event before it took.
    int ringFloorPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaReceiverProcessor)
};
