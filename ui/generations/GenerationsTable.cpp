/*
 * Keeps the scrolling list of rows in step with the generation history. Listener callbacks and
 * mode switches lead to rebuildRows, which sizes the row pool to the visible count, binds row j to
 * the j-th visible generation, optionally routes untargeted generations, and then recomputes the
 * groups and the used receivers. Row indices are positions in the filtered list, so expandedRows
 * and activeRowIndex mean something only for the current filter and history. Collapsing a group or
 * resizing the table recomputes the groups without rebinding any row.
 */
#include "ui/generations/GenerationsTable.h"

#include "core/PluginLogger.h"
#include "registry/SharedRegistry.h"
#include "ui/common/MessageOverlay.h"

#include <map>

GenerationsTable::GenerationsTable (GenerationManager& m, MelvantaAudioProcessor& p)
    : manager (m), processor (p), registry (p.getRegistry())
{
    // Default handler; an owner may replace it after construction.
    onExportProblem = [this] (const juce::String& message) {
        MessageOverlay::showWarning (*this, "Export", message);
    };

    manager.addListener (this);

    addAndMakeVisible (header);
    addAndMakeVisible (viewport);
    // False keeps ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);

    rebuildRows (false);
}

GenerationsTable::~GenerationsTable()
{
    // The manager holds a plain listener registration, so it has to outlive the table and must be
    // told before the table goes.
    manager.removeListener (this);
}

//==============================================================================
Generation* GenerationsTable::getVisibleGeneration (int n)
{
    return const_cast<Generation*> (static_cast<const GenerationsTable&> (*this).getVisibleGeneration (n));
}

// Counts n down over the generations that pass the filter. With favourites at history positions 1
// and 4 and n = 1, position 1 lowers n to 0 and position 4 is returned. A negative n, or one past
// the last match, gives null.
const Generation* GenerationsTable::getVisibleGeneration (int n) const
{
    if (n < 0)
        return nullptr;

    const auto& all = manager.getGenerations();

    for (const auto& generation : all)
    {
        if (favoritesOnly && ! generation.isFavorite)
            continue;

        if (n-- == 0)
            return &generation;
    }

    return nullptr;
}

// Has to apply the same filter as getVisibleGeneration, since rebuildRows sizes the pool from this
// count and bindRows then looks up each index.
int GenerationsTable::getVisibleCount() const
{
    if (! favoritesOnly)
        return manager.getGenerations().size();

    int count = 0;

    for (const auto& generation : manager.getGenerations())
        count += generation.isFavorite ? 1 : 0;

    return count;
}

int GenerationsTable::rowHeightFor (int index) const
{
    return expandedRows.count (index) > 0 ? expandedRowHeight : rowHeight;
}

// Gives -1 for a generation without a target.
int GenerationsTable::slotForTarget (const juce::String& uuid) const
{
    return uuid.isEmpty() ? -1 : registry.findSlotByUuid (uuid.trim());
}

//==============================================================================
void GenerationsTable::bindRows()
{
    for (int j = 0; j < rows.size(); ++j)
    {
        const auto* generation = getVisibleGeneration (j);

        if (generation == nullptr)
        {
            PluginLogger::getInstance().debug ("rebuildRows: null generation at index " + juce::String (j));
            continue;
        }

        rows[j]->setGeneration (generation, j, false, expandedRows.count (j) > 0);
    }
}

// The pool must have its final size before bindRows, and the targets must be settled before the
// groups and the used-receiver sets are computed from them.
void GenerationsTable::rebuildRows (bool autoRoute)
{
    const auto n = getVisibleCount();

    while (rows.size() < n)
    {
        auto* row = rows.add (new GenerationsTableRow (*this));
        row->setVisible (true);
        content.addChildComponent (row);
    }

    while (rows.size() > n)
    {
        // Detached first, because removeLast deletes the row.
        content.removeChildComponent (rows.getLast());
        rows.removeLast();
    }

    bindRows();

    if (autoRoute && receiverMode)
        autoAssignTargets();

    buildGroups();
    updateReceiverUsage();

    content.repaint();
    repaint();
    initialBuildDone = true;
}

// Gives untargeted generations the receiver their algorithm already uses, provided that choice is
// unambiguous. If one generation of an algorithm targets A and another has no target, the second
// gets A; if a third targets B, the algorithm is conflicting and nothing is filled in. The whole
// history is scanned, including generations the favourites filter hides.
void GenerationsTable::autoAssignTargets()
{
    std::map<juce::String, juce::String> uuidOfAlgorithm;
    std::set<juce::String> conflicting;

    for (const auto& generation : manager.getGenerations())
    {
        if (generation.targetReceiverUuid.isEmpty())
            continue;

        const auto found = uuidOfAlgorithm.find (generation.algorithmName);

        if (found == uuidOfAlgorithm.end())
            uuidOfAlgorithm[generation.algorithmName] = generation.targetReceiverUuid;
        else if (found->second != generation.targetReceiverUuid)
            conflicting.insert (generation.algorithmName);
    }

    // Ids and targets are gathered first and applied afterwards, so the manager is not asked to
    // change generations while its list is being iterated.
    juce::StringArray routedIds;
    juce::StringArray routedUuids;

    for (const auto& generation : manager.getGenerations())
    {
        const auto found = uuidOfAlgorithm.find (generation.algorithmName);

        if (generation.targetReceiverUuid.isEmpty() && found != uuidOfAlgorithm.end()
            && conflicting.count (generation.algorithmName) == 0)
        {
            routedIds.add (generation.id);
            routedUuids.add (found->second);
        }
    }

    if (routedIds.isEmpty())
        return;

    for (int i = 0; i < routedIds.size(); ++i)
        manager.setTargetReceiver (routedIds[i], routedUuids[i]);

    // The rows were bound before these targets were set, so they are bound again to pick them up.
    bindRows();

    const auto playingId = processor.copyPlayingGenerationId();

    if (playingId.isEmpty())
        return;

    if (auto* playing = manager.findGeneration (playingId); playing != nullptr && playing->targetReceiverUuid.isNotEmpty())
        armPlayingGenerationOnNewTarget ({ playing }, slotForTarget (playing->targetReceiverUuid));
}

// Arms the playing generation again with the given slot if it is among the candidates; otherwise
// does nothing. Null candidates are skipped.
void GenerationsTable::armPlayingGenerationOnNewTarget (const juce::Array<Generation*>& candidates, int slot)
{
    const auto playingId = processor.copyPlayingGenerationId();

    if (playingId.isEmpty())
        return;

    for (auto* generation : candidates)
    {
        if (generation == nullptr || generation->id != playingId)
            continue;

        // A loop end of 0 means no loop region is set, and the length falls back to 4. A region
        // from 2 to 10 gives 8.
        const auto loopLength = generation->loopEndTime > 0.0 ? generation->loopEndTime - generation->loopStartTime : 4.0;
        processor.armGeneration (generation->midi, generation->generationTempo, loopLength, generation->id, slot);
        return;
    }
}

//==============================================================================
void GenerationsTable::setGroupingMode (int mode)
{
    if (mode == groupingMode)
        return;

    groupingMode = mode;
    // Collapsed keys belong to the previous grouping.
    collapsedGroups.clear();
    rebuildRows (false);
}

void GenerationsTable::toggleGroupCollapsed (const juce::String& key)
{
    if (collapsedGroups.count (key) > 0)
        collapsedGroups.erase (key);
    else
        collapsedGroups.insert (key);

    buildGroups();
    content.repaint();
}

void GenerationsTable::toggleRowExpanded (int rowIndex)
{
    const auto nowExpanded = expandedRows.count (rowIndex) == 0;

    if (nowExpanded)
        expandedRows.insert (rowIndex);
    else
        expandedRows.erase (rowIndex);

    rebuildRows (false);

    // Only opening a row scrolls, and the pool size is checked again because the rebuild may have
    // changed it.
    if (! nowExpanded || ! juce::isPositiveAndBelow (rowIndex, rows.size()))
        return;

    const auto top = rows[rowIndex]->getY();
    const auto viewY = viewport.getViewPositionY();
    const auto viewH = viewport.getViewHeight();

    // A row starting above the view is aligned to its top. One whose expanded height runs past the
    // bottom is moved up as far as the content allows: top 500 in a view 300 high at 400 ends at
    // 745, beyond 700, so the view moves to 500, or to the content height minus 300 if that is
    // less.
    if (top < viewY)
        viewport.setViewPosition (0, top);
    else if (viewY + viewH < top + expandedRowHeight)
        viewport.setViewPosition (0, juce::jmax (0, juce::jmin (content.getHeight() - viewH, top)));
}

void GenerationsTable::bringFirstIntoView (const juce::StringArray& generationIds)
{
    // The topmost row is chosen by its y position, as grouping can place rows in another order
    // than the pool's.
    const GenerationsTableRow* first = nullptr;
    for (const auto* row : rows)
        if (row->isVisible() && generationIds.contains (row->generationId) && (first == nullptr || row->getY() < first->getY()))
            first = row;

    if (first == nullptr)
        return;

    const auto viewY = viewport.getViewPositionY();
    const auto viewH = viewport.getViewHeight();
    if (first->getY() >= viewY && first->getBottom() <= viewY + viewH)
        return;

    // The new row at the top of the view, so that the rows after it show as well.
    viewport.setViewPosition (0, juce::jlimit (0, juce::jmax (0, content.getHeight() - viewH), first->getY()));
}

void GenerationsTable::setFavoritesOnly (bool on)
{
    if (on == favoritesOnly)
        return;

    favoritesOnly = on;
    // Index 2 would name a different generation under the other filter, so no expansion is carried
    // over.
    expandedRows.clear();
    rebuildRows (false);
}

void GenerationsTable::setReceiverMode (bool on)
{
    if (on == receiverMode)
        return;

    receiverMode = on;
    header.showReceiverColumn = on;
    header.repaint();
    rebuildRows (false);
}

// A changed index rebuilds the rows. Setting the same index again only refreshes that row, and the
// negative markers then do nothing.
void GenerationsTable::setActiveRow (int index)
{
    if (index != activeRowIndex)
    {
        activeRowIndex = index;
        rebuildRows (false);
    }
    else if (juce::isPositiveAndBelow (index, rows.size()))
    {
        rows[index]->refreshPlaybackState();
    }
}

// If the id is not among the visible generations, the marker stays as it was.
void GenerationsTable::setActiveRowById (const juce::String& id)
{
    for (int i = 0, n = getVisibleCount(); i < n; ++i)
    {
        if (const auto* generation = getVisibleGeneration (i); generation != nullptr && generation->id == id)
        {
            setActiveRow (i);
            return;
        }
    }
}

//==============================================================================
void GenerationsTable::updateReceiverUsage()
{
    if (! receiverMode)
        return;

    // Collected from the whole history, so a receiver used by a generation hidden by the filter
    // still counts as used.
    std::set<juce::String> used;

    for (const auto& generation : manager.getGenerations())
        if (generation.targetReceiverUuid.isNotEmpty())
            used.insert (generation.targetReceiverUuid);

    for (auto* row : rows)
        row->setUsedTargets (used);
}

void GenerationsTable::refreshRowReceivers()
{
    if (! receiverMode)
        return;

    const auto receivers = registry.getReceivers();

    for (int j = 0; j < rows.size(); ++j)
    {
        if (const auto* generation = getVisibleGeneration (j))
        {
            rows[j]->setReceiverTargets (receivers, generation->targetReceiverUuid);
            // Called by hand because the row's bounds have not changed, so JUCE would not trigger
            // a new layout for the new receiver list.
            rows[j]->resized();
        }
    }

    updateReceiverUsage();
}

void GenerationsTable::repaintRows()
{
    for (auto* row : rows)
        row->repaint();
}

//==============================================================================
void GenerationsTable::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));
}

void GenerationsTable::resized()
{
    // In a table lower than the header, the header takes the full height and the viewport gets 0.
    const auto h = juce::jmin (getHeight(), headerHeight);
    header.setBounds (0, 0, getWidth(), h);
    viewport.setBounds (0, h, getWidth(), getHeight() - h);
    content.setSize (getWidth(), content.getHeight());
    buildGroups();
}

//==============================================================================
void GenerationsTable::generationChanged (const Generation& generation)
{
    auto isNew = true;
    for (auto* row : rows)
        if (row->generationId == generation.id)
        {
            // Must happen before the rebuild: with the id emptied, the row treats the same
            // generation as new and reloads its content.
            row->generationId = juce::String();
            isNew = false;
        }

    rebuildRows (true);

    // An edit to a generation already shown leaves the scroll position alone. One hidden by the
    // filter also counts as new here, but bringFirstIntoView finds no row for it and returns.
    if (isNew)
        bringFirstIntoView ({ generation.id });
}

void GenerationsTable::generationsAdded (const juce::Array<Generation>& added)
{
    rebuildRows (true);

    juce::StringArray ids;
    for (const auto& generation : added)
        ids.add (generation.id);
    bringFirstIntoView (ids);
}

void GenerationsTable::generationsRestored (const juce::Array<Generation>&)
{
    // The restored history may hold other generations at the same indices.
    expandedRows.clear();
    rebuildRows (false);
}

void GenerationsTable::generationRemoved (const juce::String&)
{
    rebuildRows (false);
}

// With the favourites filter on, this changes how many rows exist and which generation each index
// means, so a repaint would not be enough.
void GenerationsTable::favoriteChanged (const juce::String&, bool)
{
    rebuildRows (false);
}
