/*
 * Keeps the generations in one list, oldest additions first, and changes it by id on the message
 * thread. Adding evicts the oldest non-favourites at the cap, then tells the listeners and feeds
 * the clip history. Deletions are collected with their positions and run as one undoable action,
 * while restoring replaces the whole list and drops the undo history. Pointers into the list hold
 * only until it next changes, so code that calls listeners first copies what it still needs.
 */
#include "generator/GenerationManager.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"

#include <juce_events/juce_events.h>

//==============================================================================
/** One undoable deletion: the deleted generations with the positions they had, in history order. */
class GenerationManager::DeleteGenerationsAction : public juce::UndoableAction
{
public:
    // Keeps a plain pointer to the manager, which must outlive the action, and full copies of the
    // records, so undo needs nothing from the list.
    DeleteGenerationsAction (GenerationManager& ownerIn, juce::Array<DeletedGeneration> deletedIn)
        : owner (&ownerIn), deleted (std::move (deletedIn))
    {
    }

    // Runs for the first deletion and for a redo. It returns false when no entry is in the list
    // any more, and the undo manager then does not keep the action.
    bool perform() override
    {
        bool removedAny = false;

        for (const auto& entry : deleted)
        {
            // Looked up by id because saved positions go stale: with 1 and 3 deleted, the second
            // record sits at 2 once the first is gone.
            const auto index = owner->indexOf (entry.generation.id);

            if (index < 0)
                continue;

            owner->generations.remove (index);
            owner->updateCount();
            owner->listeners.call ([&] (Listener& l) { l.generationRemoved (entry.generation.id); });
            removedAny = true;
        }

        return removedAny;
    }

    bool undo() override
    {
        // Ascending saved positions: each earlier one is back before the next is inserted, so
        // every generation returns to the place it had.
        juce::Array<Generation> reinserted;

        // From A, B, C, D with B and D deleted, B goes back in at 1, giving A, B, C, and then D at
        // 3.
        for (const auto& entry : deleted)
        {
            // An id that is already in the list is skipped, so no record appears twice.
            if (owner->indexOf (entry.generation.id) >= 0)
                continue;

            // The position is clamped because the list may have become shorter since the deletion.
            owner->generations.insert (juce::jlimit (0, owner->generations.size(), entry.index), entry.generation);
            reinserted.add (entry.generation);
        }

        owner->updateCount();

        PluginLogger::getInstance().info ("Undo deletion: restored " + juce::String (reinserted.size()) + " generations");

        if (! reinserted.isEmpty())
            owner->listeners.call ([&] (Listener& l) { l.generationsAdded (reinserted); });

        // True even when nothing was put back: JUCE's undo manager clears its whole history when
        // an action reports failure.
        return true;
    }

    // The undo manager limits its history by these units, so a large deletion weighs more than a
    // single one.
    int getSizeInUnits() override { return juce::jmax (1, deleted.size()); }

private:
    GenerationManager* owner;
    juce::Array<DeletedGeneration> deleted;
};

//==============================================================================
int GenerationManager::indexOf (const juce::String& id) const
{
    for (int i = 0; i < generations.size(); ++i)
        if (generations.getReference (i).id == id)
            return i;

    return -1;
}

// Hands out a number above both the last one given and the current count: with 4 and 7 it returns
// 8. When another thread gets in first, the failed exchange reloads last and the loop tries again,
// so two racing callers get different numbers.
int GenerationManager::takeGenerationNumber() noexcept
{
    auto last = lastNumber.load();
    int number = 0;
    do
        number = juce::jmax (last, count.load()) + 1;
    while (! lastNumber.compare_exchange_weak (last, number));
    return number;
}

// The pointer goes into the list's own storage; adding, removing or restoring generations can
// invalidate it. An unknown id gives null.
Generation* GenerationManager::findGeneration (const juce::String& id)
{
    const auto index = indexOf (id);
    return index >= 0 ? &generations.getReference (index) : nullptr;
}

namespace
{
    void logAdded (const Generation& generation)
    {
        PluginLogger::getInstance().info ("Generation added: " + generation.filename + " ("
                                          + juce::String (generation.midi.getNumEvents()) + " events)");
    }

    // Every added generation also becomes one of the user's recent clips.
    void feedMidiHistory (const Generation& generation)
    {
        // A generation without events stays out of the clip history, though it is still listed and
        // announced.
        if (generation.midi.isEmpty())
            return;

        // A record without a rate or tempo (an old or hand-made state) is read at the defaults.
        SettingsManager::getInstance().addMidiHistoryEntry (
            generation.midi,
            generation.sampleRateHz > 0.0 ? generation.sampleRateHz : 44100.0,
            generation.generationTempo > 0.0 ? generation.generationTempo : 120.0,
            generation.transformationType.isEmpty() ? juce::String ("Generation") : generation.transformationType,
            generation.filename.isEmpty() ? juce::String ("Generation") : generation.filename, 0.0, 0.0);
    }
}

// Makes room by removing at most one generation, the first that is not a favourite; if all are
// favourites, the list grows past the cap. Listeners hear of the new one through
// generationChanged, not generationsAdded.
void GenerationManager::addGeneration (const Generation& generation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A copy first: the caller's record may live in the list that the eviction changes.
    const Generation added (generation);

    if (generations.size() >= maxGenerations)
    {
        for (int i = 0; i < generations.size(); ++i)
        {
            if (! generations.getReference (i).isFavorite)
            {
                // Copied before the removal, because listeners are given the id after the record
                // is gone.
                const auto id = generations.getReference (i).id;
                generations.remove (i);
                updateCount();
                listeners.call ([&] (Listener& l) { l.generationRemoved (id); });
                break;
            }
        }
    }

    generations.add (added);
    updateCount();
    listeners.call ([&] (Listener& l) { l.generationChanged (added); });

    logAdded (added);
    feedMidiHistory (added);
}

// Evicts for the whole batch first, then adds it and announces it with a single generationsAdded
// call. A batch larger than the cap is still added in full, after every non-favourite has gone.
void GenerationManager::addGenerations (const juce::Array<Generation>& batch)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (batch.isEmpty())
        return;

    const juce::Array<Generation> added (batch);
    int searchFrom = 0;

    // With a cap of 5, a list of one favourite and three others, and a batch of 3, the two oldest
    // others go, which leaves 2 + 3 = 5.
    while (generations.size() + added.size() > maxGenerations)
    {
        while (searchFrom < generations.size() && generations.getReference (searchFrom).isFavorite)
            ++searchFrom;

        if (searchFrom >= generations.size())
            break;   // only favourites left: the list grows beyond the cap

        const auto id = generations.getReference (searchFrom).id;
        // searchFrom stays put: the next record slides into this position, and the favourites
        // before it need no second look.
        generations.remove (searchFrom);
        updateCount();
        listeners.call ([&] (Listener& l) { l.generationRemoved (id); });
    }

    for (const auto& generation : added)
    {
        generations.add (generation);
        updateCount();
        logAdded (generation);
        feedMidiHistory (generation);
    }

    listeners.call ([&] (Listener& l) { l.generationsAdded (added); });
}

// The sample rate is not passed in, so the events of midi must be placed at the rate the record
// already has.
void GenerationManager::updateGeneration (const juce::String& id, const juce::MidiBuffer& midi, double tempo,
                                          double loopEndTime)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* generation = findGeneration (id);

    if (generation == nullptr)
        return;

    generation->midi = midi;
    generation->generationTempo = tempo;

    // Regenerating in place passes -1 to keep the loop end.
    if (loopEndTime >= 0.0)
        generation->loopEndTime = loopEndTime;

    // Listeners get a copy, so the record they see stays valid even if one of them changes the
    // list.
    const Generation updated (*generation);
    listeners.call ([&] (Listener& l) { l.generationChanged (updated); });
}

// Stores the times as given and calls no listener; an end that is not after the start means no
// loop.
void GenerationManager::setLoopRegion (const juce::String& id, double startSeconds, double endSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* generation = findGeneration (id))
    {
        generation->loopStartTime = startSeconds;
        generation->loopEndTime = endSeconds;
    }
}

void GenerationManager::clearLoopRegion (const juce::String& id)
{
    setLoopRegion (id, 0.0, 0.0);
}

void GenerationManager::toggleFavorite (const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* generation = findGeneration (id);

    if (generation == nullptr)
        return;

    generation->isFavorite = ! generation->isFavorite;
    // Read before the callbacks, since a listener that changes the list could leave the pointer
    // dangling.
    const auto isFavorite = generation->isFavorite;
    listeners.call ([&] (Listener& l) { l.favoriteChanged (id, isFavorite); });
}

// The selection changes without a listener call, as it does in selectAllForPlay and
// clearPlaySelection, so a view has to refresh itself.
void GenerationManager::togglePlaySelection (const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* generation = findGeneration (id);

    if (generation == nullptr)
        return;

    generation->isSelectedForPlay = ! generation->isSelectedForPlay;
    PluginLogger::getInstance().info ("Generation " + id.substring (0, 8) + " play selection: "
                                      + (generation->isSelectedForPlay ? "ON" : "OFF"));
}

void GenerationManager::selectAllForPlay()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& generation : generations)
        generation.isSelectedForPlay = true;
}

void GenerationManager::clearPlaySelection()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& generation : generations)
        generation.isSelectedForPlay = false;
}

int GenerationManager::countSelectedForPlay() const
{
    int selected = 0;
    for (const auto& generation : generations)
        if (generation.isSelectedForPlay)
            ++selected;
    return selected;
}

// Returns pointers into the list, in list order; use them before anything adds, removes or
// restores generations.
juce::Array<Generation*> GenerationManager::getSelectedForPlay()
{
    juce::Array<Generation*> selected;
    for (auto& generation : generations)
        if (generation.isSelectedForPlay)
            selected.add (&generation);
    return selected;
}

// An empty receiverUuid routes the generation back to the generator's own output.
void GenerationManager::setTargetReceiver (const juce::String& id, const juce::String& receiverUuid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* generation = findGeneration (id);

    if (generation == nullptr)
        return;

    generation->targetReceiverUuid = receiverUuid;
    PluginLogger::getInstance().info ("Generation " + id + " target receiver: "
                                      + (receiverUuid.isEmpty() ? juce::String ("master track")
                                                                : receiverUuid.substring (0, 8)));
}

void GenerationManager::duplicateGeneration (const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* source = findGeneration (id);

    if (source == nullptr)
        return;

    // Filled field by field so that the favourite mark, play selection and loop region start at
    // their defaults.
    Generation copy;
    copy.id = juce::Uuid().toString();
    // "riff.mid" becomes "riff_copy.mid"; a name without ".mid" stays the same, and the new id
    // tells the two apart.
    copy.filename = source->filename.replace (".mid", "_copy.mid");
    copy.midi = source->midi;
    copy.transformationType = source->transformationType;
    copy.algorithmName = source->algorithmName;
    // Copying a juce::var that holds an object shares that object, so both records refer to the
    // same parameters.
    copy.parameters = source->parameters;
    copy.generationTempo = source->generationTempo;
    copy.sampleRateHz = source->sampleRateHz;
    copy.targetReceiverUuid = source->targetReceiverUuid;
    copy.timestamp = juce::Time::currentTimeMillis();

    // Read before adding: the cap may evict the source.
    const auto sourceFilename = source->filename;
    addGeneration (copy);
    PluginLogger::getInstance().info ("Duplicated generation: " + sourceFilename + " -> " + copy.filename);
}

//==============================================================================
void GenerationManager::deleteCollected (juce::Array<DeletedGeneration> deleted, const juce::String& transactionName)
{
    if (deleted.isEmpty())
        return;

    // Taken now because the array is moved into the action below.
    const auto numDeleted = deleted.size();
    // Without a new transaction this deletion could join the previous one, and a single undo would
    // bring both back.
    undoManager.beginNewTransaction (transactionName);
    // The undo manager takes ownership of the action and performs it at once, which is what
    // removes the records.
    undoManager.perform (new DeleteGenerationsAction (*this, std::move (deleted)));
    PluginLogger::getInstance().info (transactionName + ": " + juce::String (numDeleted) + " generations, undoable");
}

void GenerationManager::deleteGenerations (const juce::StringArray& ids)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Array<DeletedGeneration> deleted;

    // Walking the list rather than ids yields ascending positions and ignores unknown or repeated
    // ids.
    for (int i = 0; i < generations.size(); ++i)
        if (ids.contains (generations.getReference (i).id))
            deleted.add ({ generations.getReference (i), i });

    deleteCollected (deleted, deleted.size() == 1 ? "Delete Generation" : "Delete Generations");
}

void GenerationManager::deleteGeneration (const juce::String& id)
{
    deleteGenerations (juce::StringArray (id));
}

// Favourites are deleted too: their mark protects them from eviction only.
void GenerationManager::deleteAll()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Array<DeletedGeneration> deleted;

    for (int i = 0; i < generations.size(); ++i)
        deleted.add ({ generations.getReference (i), i });

    deleteCollected (deleted, "Delete All");
}

bool GenerationManager::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return undoManager.canUndo() && undoManager.undo();
}

//==============================================================================
void GenerationManager::restoreFromState (const juce::Array<Generation>& restored)
{
    JUCE_ASSERT_MESSAGE_THREAD
    undoManager.clearUndoHistory();

    // The cap as adding applies it: the oldest non-favourites give way first, so a reload keeps
    // the newest generations and every favourite.
    int toDrop = restored.size() - maxGenerations;
    juce::Array<Generation> kept;
    kept.ensureStorageAllocated (restored.size() - juce::jmax (0, toDrop));

    for (const auto& generation : restored)
    {
        if (toDrop > 0 && ! generation.isFavorite)
        {
            --toDrop;
            continue;
        }

        kept.add (generation);
    }

    generations.swapWith (kept);   // the old list's storage goes with kept
    updateCount();

    PluginLogger::getInstance().info ("Restored " + juce::String (generations.size()) + " generations from state");
    // One call covers the whole list, and restored generations are not fed to the clip history
    // again.
    listeners.call ([&] (Listener& l) { l.generationsRestored (generations); });
}

void GenerationManager::addListener (Listener* listener)
{
    listeners.add (listener);
}

// Must be called before the listener is destroyed, as the list holds plain pointers; JUCE's
// ListenerList also allows it during a callback.
void GenerationManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
