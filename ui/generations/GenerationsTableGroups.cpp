/*
 * Gathers the visible generation rows into collapsible groups, by algorithm or by target receiver,
 * lays the rows out beneath their headers, paints those headers and handles clicks on them.
 * buildGroups derives a key per row through groupKeyFor and stores header rectangles, counts and
 * receiver chips in groups. paintGroupHeader and onGroupChipClicked work from those stored
 * rectangles, so the layout has to be rebuilt after a change of rows, width or grouping. Which
 * groups are collapsed is kept by key outside groups, so it survives a rebuild.
 */
#include "ui/generations/GenerationsTable.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "registry/SharedRegistry.h"
#include "ui/common/Painters.h"

// The returned string is the group's identity: rows with equal keys share a group, and
// collapsedGroups is looked up with it. Mode 1 keys by algorithm, mode 2 by where the generation
// is routed, and other modes give an empty key.
juce::String GenerationsTable::groupKeyFor (const Generation* generation) const
{
    if (generation == nullptr)
        return "Unknown";

    if (groupingMode == 1)
        return generation->algorithmName.isEmpty() ? juce::String ("LLM") : generation->algorithmName;

    if (groupingMode == 2)
    {
        if (generation->targetReceiverUuid.isEmpty())
            return "Master (track)";

        // Both sides of the comparison are trimmed, so whitespace around a stored uuid does not
        // make a registered receiver look disconnected.
        const auto wanted = generation->targetReceiverUuid.trim();

        // slotIndex counts from 0 and the key from 1: slotIndex 2 gives "Receiver 3".
        for (const auto& receiver : registry.getReceivers())
            if (receiver.uuid.trim() == wanted)
                return "Receiver " + juce::String (receiver.slotIndex + 1);

        // Generations whose uuids match no registered receiver share this one group, even when the
        // uuids differ.
        return "Disconnected";
    }

    return {};
}

// Turns a mode 1 key into header text at paint time; the key itself stays as it is for comparing
// and collapsing. The table is tried first, then the catalogue, and an id found in neither is
// shown raw, so a header is not left without a name.
juce::String GenerationsTable::algorithmGroupName (const juce::String& key)
{
    static const std::pair<const char*, const char*> titles[] = {
        { "", "LLM/AI" },
        { "chordmelodyshuffle", "Shuffle" },
        { "melodyvariationmarkov", "Variation Markov" },
        { "melodyvariationy", "Variation Y" },
        { "acidbass", "Acid Bass" },
        { "chordgen", "Chord Generator" },
        { "bassfromchord", "Bass From Chord" },
        { "motifextractor", "Motif Extractor" },
        { "shrinkexpand", "Time Stretch" },
        { "chordfit", "ChordFit" },
        { "chord2melody", "Chord2Melody" },
    };

    for (const auto& [id, title] : titles)
        if (key == id)
            return title;

    // The other algorithms by the name the catalogue gives them, other sources by their key.
    if (const auto* entry = AlgorithmCatalogue::findById (key))
        return entry->displayName;
    return key;
}

// Builds the mode 2 title from the receiver's display label instead of its slot key. The receiver
// list passed in is read separately from the one groupKeyFor used, so a receiver that has gone in
// between falls back to the quoted key.
juce::String GenerationsTable::receiverTitleFor (const GenerationGroup& group, const std::vector<int>& members,
                                                 const juce::Array<ReceiverInfo>& receivers)
{
    // Neither key stands for one particular receiver, so there is no label to look up.
    if (group.key == "Master (track)" || group.key == "Disconnected")
        return "'" + group.key + "'";

    for (const auto index : members)
    {
        const auto* generation = getVisibleGeneration (index);

        if (generation == nullptr || generation->targetReceiverUuid.isEmpty())
            continue;

        const auto uuid = generation->targetReceiverUuid.trim();

        for (const auto& receiver : receivers)
            if (receiver.uuid.trim() == uuid)
                return "'" + receiverDisplayLabel (receiver) + "'";

        // The first routed member decides: members share a key, so the rest are not tried when its
        // receiver is absent from the list.
        break;
    }

    return "'" + group.key + "'";
}

// Stacks headers and rows with one running y. Mode 0 needs a single pass without headers; the
// other modes first collect row indices per key, then position them. groups[k] and members[k]
// belong together, because both grow in the same step. Groups keep the order in which their keys
// first appear: rows keyed A, B, A give A with rows 0 and 2, then B with row 1.
void GenerationsTable::buildGroups()
{
    const auto width = viewport.getWidth();
    groups.clear();
    int y = 0;

    if (groupingMode == 0)
    {
        for (int i = 0; i < rows.size(); ++i)
        {
            const auto h = rowHeightFor (i);
            rows[i]->setBounds (0, y, width, h);
            rows[i]->setVisible (true);
            y += h;
        }

        // Keeps the content's position and changes only its size; the height stays at least 1 when
        // there are no rows.
        content.setBounds (content.getX(), content.getY(), width, juce::jmax (1, y));
        return;
    }

    std::vector<std::vector<int>> members;

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto* generation = getVisibleGeneration (i);

        if (generation == nullptr)
            continue;

        const auto key = groupKeyFor (generation);
        auto found = std::find_if (groups.begin(), groups.end(), [&] (const auto& g) { return g.key == key; });

        if (found == groups.end())
        {
            groups.push_back ({});
            groups.back().key = key;
            members.emplace_back();
            // push_back may have moved the storage and invalidated the old iterator, so it is
            // taken again; its distance from begin is also the index into members.
            found = groups.end() - 1;
        }

        members[(size_t) (found - groups.begin())].push_back (i);
    }

    // Read once, so the titles and chips of all groups in this pass come from the same list.
    const auto receivers = registry.getReceivers();

    for (size_t k = 0; k < groups.size(); ++k)
    {
        auto& group = groups[k];
        const auto collapsed = collapsedGroups.count (group.key) > 0;
        group.bounds = { 0, y, width, groupHeaderHeight };
        group.count = (int) members[k].size();

        // Only mode 2 stores a title; in mode 1 paintGroupHeader derives the name from the key.
        if (groupingMode == 2)
            group.title = receiverTitleFor (group, members[k], receivers);

        if (receiverMode)
        {
            // One home chip plus one per receiver, 24 px wide on a 27 px pitch, placed from the
            // right. With width 800 and three receivers, x0 = 800 − 50 − 4 × 27 = 642, and the
            // chips start at 642, 669, 696 and 723.
            const auto x0 = width - 50 - (receivers.size() + 1) * 27;
            const auto y0 = y + 4;
            // Number 0 with an empty key marks the home chip, which routes to the track itself;
            // receiver chips count from 1.
            group.chips.push_back ({ {}, {}, 0, juce::Rectangle<int> (x0, y0, 24, 24).toFloat() });

            for (int r = 0; r < receivers.size(); ++r)
                group.chips.push_back ({ receivers[r].uuid.trim(), receivers[r].name, receivers[r].slotIndex + 1,
                                         juce::Rectangle<int> (x0 + 27 * (r + 1), y0, 24, 24).toFloat() });

            juce::String firstUuid;
            bool allSame = true;

            for (size_t m = 0; m < members[k].size(); ++m)
            {
                // Dereferenced without a check because the first pass put only indices with a
                // non-null generation into members.
                const auto uuid = getVisibleGeneration (members[k][m])->targetReceiverUuid;

                if (m == 0)
                    firstUuid = uuid;
                else if (uuid != firstUuid)
                    allSame = false;
            }

            group.selectedKey = allSame ? firstUuid : juce::String();
        }

        y += groupHeaderHeight;

        for (const auto index : members[k])
        {
            auto* row = rows[index];

            if (collapsed)
            {
                // A hidden row adds nothing to y, so the next header moves up; the count was taken
                // from members and still includes it.
                row->setVisible (false);
                continue;
            }

            const auto h = rowHeightFor (index);
            row->setBounds (0, y, width, h);
            row->setVisible (true);
            y += h;
        }
    }

    content.setBounds (content.getX(), content.getY(), width, juce::jmax (1, y));
}

// Draws in the coordinates buildGroups laid out and computes no group layout of its own.
void GenerationsTable::paintGroupHeader (juce::Graphics& g)
{
    if (groupingMode == 0)
        return;

    for (const auto& group : groups)
    {
        const auto [x, y, w, h] = std::make_tuple (group.bounds.getX(), group.bounds.getY(),
                                                   group.bounds.getWidth(), group.bounds.getHeight());
        const auto c = y + h / 2;
        juce::ignoreUnused (x);

        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRect (group.bounds);

        if (w > 0)
        {
            g.setColour (juce::Colour (0xff3a3a3a));
            g.fillRect (0, y + h - 1, w, 1);
        }

        juce::Path triangle;

        // Collapsed points right with its tip at x 20; expanded points down with its tip 5 px
        // below the centre line.
        if (collapsedGroups.count (group.key) > 0)
            triangle.addTriangle (12.0f, (float) c - 5.0f, 12.0f, (float) c + 5.0f, 20.0f, (float) c);
        else
            triangle.addTriangle (10.0f, (float) c - 3.0f, 20.0f, (float) c - 3.0f, 15.0f, (float) c + 5.0f);

        g.setColour (juce::Colour (0xffe0e0e0));
        g.fillPath (triangle);

        g.setColour (juce::Colour (0xffff8c00));
        g.fillEllipse (32.0f, (float) c - 5.0f, 10.0f, 10.0f);

        const auto name = groupingMode == 1 ? algorithmGroupName (group.key) : group.title;
        g.setColour (juce::Colour (0xffe8e8e8));
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        g.drawText (name + " (generations: " + juce::String (group.count) + ")", 50, y, 250, h,
                    juce::Justification::centredLeft, true);

        if (! receiverMode || group.chips.empty())
            continue;

        g.setColour (juce::Colour (0xffff8c00));
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        // The caption ends 5 px before the home chip: with that chip at 642 it spans 542 to 637.
        g.drawText ("Receiver Plugin:", (int) (group.chips.front().bounds.getX() - 100.0f), y, 95, h,
                    juce::Justification::centredRight, true);

        for (const auto& chip : group.chips)
        {
            const auto bounds = chip.bounds;
            // The home chip's key is empty, so it is the one highlighted when selectedKey is
            // empty.
            const auto selected = chip.key == group.selectedKey;
            const auto contentColour = juce::Colour (selected ? 0xffffffff : 0xffe0e0e0);

            g.setColour (juce::Colour (selected ? 0xffff8c00 : 0xff2a2a2a));
            g.fillRoundedRectangle (bounds, 5.0f);

            if (! selected)
            {
                g.setColour (juce::Colour (0xff3a3a3a));
                g.drawRoundedRectangle (bounds, 5.0f, 1.0f);
            }

            if (chip.number == 0)
            {
                drawHomeIcon (g, bounds, contentColour, 1.2f);
            }
            else
            {
                g.setColour (contentColour);
                g.setFont (juce::Font (11.0f, juce::Font::bold));
                g.drawText (receiverChipLabel (chip.label, chip.number), chip.bounds.toNearestInt(),
                            juce::Justification::centred, false);
            }
        }
    }
}

// Chips are tested before the header they sit on; the other way round, a click on a chip would
// collapse the group. The click position has to be in the same coordinates as the group bounds.
void GenerationsTable::onGroupChipClicked (const juce::MouseEvent& event)
{
    if (groupingMode == 0)
        return;

    const auto point = event.position;

    for (const auto& group : groups)
    {
        if (receiverMode)
        {
            for (const auto& chip : group.chips)
            {
                const auto& b = chip.bounds;

                if (! (point.x >= b.getX() && point.y >= b.getY() && point.x < b.getRight() && point.y < b.getBottom()))
                    continue;

                // Gathered in full before the first target changes, since in mode 2 a generation's
                // key follows from its target. Rows hidden by a collapsed group are rerouted too.
                juce::Array<Generation*> members;

                for (int i = 0, n = getVisibleCount(); i < n; ++i)
                    if (auto* generation = getVisibleGeneration (i); generation != nullptr && groupKeyFor (generation) == group.key)
                        members.add (generation);

                const auto key = chip.key;
                // Slot −1 means the track itself, as in planSelectionPlayback.
                const auto slot = chip.number == 0 ? -1 : slotForTarget (key);

                for (auto* generation : members)
                    manager.setTargetReceiver (generation->id, key);

                // Moves the active row's output only when that row belongs to this group; the −2
                // that PlaySelected stores fails the first test.
                if (activeRowIndex >= 0 && members.contains (getVisibleGeneration (activeRowIndex)))
                    processor.setTargetSlot (slot);

                armPlayingGenerationOnNewTarget (members, slot);
                rebuildRows (false);
                // Leaves at once, because the rebuild can replace groups and with it the group and
                // chip these loops refer to.
                return;
            }
        }

        if (group.bounds.toFloat().contains (point))
        {
            toggleGroupCollapsed (juce::String (group.key));   // a copy: the relayout rebuilds groups
            return;
        }
    }
}
