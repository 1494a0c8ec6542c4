#pragma once

#include "generator/Generation.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** The generation history of one generator instance: the generations table's list, oldest first,
    capped at maxGenerations with favourites protected (the oldest non-favourites give way first),
    with routing to receivers, the play selection, loop regions, duplication, undoable deletion, a
    feed into the settings store's MIDI history and notifications to the views.

    Message thread, except getNumGenerations and takeGenerationNumber (any thread: the run workers
    number their generations with them). The audio thread never reads the list; it plays copies of a generation's MIDI.
    Listener callbacks run synchronously inside the operation, in registration order; a listener
    may remove itself during a callback.
*/
class GenerationManager
{
public:
    static constexpr int maxGenerations = 200;

    /** How the generation views follow the history. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** addGeneration (after the append) and updateGeneration. */
        virtual void generationChanged (const Generation& generation) = 0;

        /** addGenerations (the batch as passed) and the undo of a deletion (the re-inserted ones). */
        virtual void generationsAdded (const juce::Array<Generation>& added) = 0;

        /** restoreFromState: the whole new list. */
        virtual void generationsRestored (const juce::Array<Generation>& restored) = 0;

        /** A generation left through the cap or a deletion. */
        virtual void generationRemoved (const juce::String& id) = 0;

        /** toggleFavorite: the id and the new flag. */
        virtual void favoriteChanged (const juce::String& id, bool isFavorite) = 0;
    };

    GenerationManager() = default;

    const juce::Array<Generation>& getGenerations() const noexcept { return generations; }

    /** Any thread: one consistent value, no lock. */
    int getNumGenerations() const noexcept { return count.load(); }

    /** Any thread: the number of a new generation, one above both the held count and every number
        handed out before, so runs that overlap (their generations not yet added) never share one. */
    int takeGenerationNumber() noexcept;

    /** The first generation with this id, or null; valid until the list changes. */
    Generation* findGeneration (const juce::String& id);

    /** Adds one generation: evicts the oldest non-favourite when the list is full, notifies, logs
        and feeds the MIDI history. */
    void addGeneration (const Generation& generation);

    /** Adds a batch: evicts enough old non-favourites to stay within the cap (favourites are never
        evicted, so the list may end up above it), logs each, notifies once. */
    void addGenerations (const juce::Array<Generation>& batch);

    /** Replaces the MIDI and tempo; the loop end only when loopEndTime is 0 or more. */
    void updateGeneration (const juce::String& id, const juce::MidiBuffer& midi, double tempo, double loopEndTime);

    void setLoopRegion (const juce::String& id, double startSeconds, double endSeconds);
    void clearLoopRegion (const juce::String& id);

    void toggleFavorite (const juce::String& id);

    void togglePlaySelection (const juce::String& id);
    void selectAllForPlay();
    void clearPlaySelection();
    int countSelectedForPlay() const;
    juce::Array<Generation*> getSelectedForPlay();

    /** An empty uuid routes the generation to the generator's own output. */
    void setTargetReceiver (const juce::String& id, const juce::String& receiverUuid);

    /** Adds a copy under a new id and a "_copy.mid" name, without its loop region. */
    void duplicateGeneration (const juce::String& id);

    /** Undoable deletions; ids that match nothing make no transaction. */
    void deleteGeneration (const juce::String& id);
    void deleteGenerations (const juce::StringArray& ids);
    void deleteAll();

    /** Undoes the last deletion; false when there is none. */
    bool undo();

    /** Holds only this manager's deletions. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** Replaces the list from the plug-in state, oldest first. Applies the cap as adding does
        (oldest non-favourites dropped first), clears the undo history, sends generationsRestored.
        No per-generation log lines, notifications or MIDI-history entries. */
    void restoreFromState (const juce::Array<Generation>& restored);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    struct DeletedGeneration
    {
        Generation generation;
        int index = 0;   // position in the list when it was deleted
    };

    class DeleteGenerationsAction;

    void deleteCollected (juce::Array<DeletedGeneration> deleted, const juce::String& transactionName);
    int indexOf (const juce::String& id) const;
    void updateCount() noexcept { count.store (generations.size()); }

    juce::Array<Generation> generations;
    juce::ListenerList<Listener> listeners;
    juce::UndoManager undoManager;
    std::atomic<int> count { 0 };
    std::atomic<int> lastNumber { 0 };

    JUCE_DECLARE_NON_COPYABLE (GenerationManager)
};
