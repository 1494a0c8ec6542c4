/*
 * Drives the plugin's editor through a series of states inside the test process and records where
 * its controls lie, as rectangles in editor coordinates keyed by strings. A recursive walk over
 * the visible components asks one function for each key, clips each area to its parents, and adds
 * the parts that some components paint or expose through getters. Two probe functions build a
 * session that owns the data root, processor and editor, change one thing at a time and take a
 * snapshot after each change. A step that fails puts a message in the result's error and returns
 * at once, leaving the earlier snapshots filled in.
 */
#include "EditorLayoutProbe.h"

#include "ReceiverHostSupport.h"
#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/ai/AiTab.h"
#include "ui/algorithms/AlgorithmButton.h"
#include "ui/algorithms/AlgorithmPanel.h"
#include "ui/algorithms/ArrangerPanel.h"
#include "ui/common/ChipSelector.h"
#include "ui/common/CreateButton.h"
#include "ui/common/DraggableSeparator.h"
#include "ui/common/PrimaryButton.h"
#include "ui/editor/CreateMelvantaEditor.h"
#include "ui/generations/GenerationRowComponent.h"
#include "ui/generations/GenerationsTable.h"
#include "ui/generations/MidiHistoryOverlay.h"
#include "ui/generations/PianoRoll.h"
#include "ui/generations/RightPanel.h"
#include "ui/input/CreateFromScratchOverlay.h"
#include "ui/input/QuickshotPanel.h"

namespace EditorLayoutProbe
{
    namespace
    {
        // Layout here is synchronous: setSize, the tab switch and the card's selection lay out
        // the editor before they return, so there is no message loop to run (the test program
        // has none it may spin).
        void settle() {}
    }

    // Gives the key under which a component is recorded, or an empty string for one that gets no
    // key. The order of the tests matters: a component id beats everything, and a special type has
    // to be tested before its base. A juce::TabBarButton is also a juce::Button, so testing Button
    // first would give "button:Band" in place of "tab:Band".
    juce::String nameOf (juce::Component& component)
    {
        // Controls that share a caption (the chord-fit page's two "Use Recording" buttons) carry
        // a component id of their own.
        if (component.getComponentID().isNotEmpty())
            return component.getComponentID();
        if (auto* tab = dynamic_cast<juce::TabBarButton*> (&component))
            return "tab:" + tab->getButtonText();
        if (auto* card = dynamic_cast<AlgorithmButton*> (&component))
            return "card:" + card->getId();
        // A chip of a named selector is "chip:<selector>:<text>" ("chip:bassType:Melodic"), else
        // "chip:<text>" ("chip:Melody").
        if (auto* chip = dynamic_cast<ChipSelector::ChipButton*> (&component))
        {
            // The selector is looked for as the direct parent alone, so a chip placed inside
            // another container would fall back to the short form.
            if (auto* selector = dynamic_cast<ChipSelector*> (chip->getParentComponent()); selector != nullptr && selector->getName().isNotEmpty())
                return "chip:" + selector->getName() + ":" + chip->getText();
            return "chip:" + chip->getText();
        }
        if (auto* primary = dynamic_cast<PrimaryButton*> (&component))
            return "button:" + primary->getText();
        // Both outcomes return here, so no juce::Button gets as far as the tests below. A new
        // button type that needs a key of its own has to be tested above this line.
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            return button->getButtonText().isNotEmpty() ? "button:" + button->getButtonText() : juce::String();
        if (dynamic_cast<GenerationsTable*> (&component) != nullptr)
            return "table";
        // A roll that shows a generation fails this test and falls through, so that "roll:input"
        // stands for the input roll alone.
        if (auto* roll = dynamic_cast<PianoRoll*> (&component); roll != nullptr && ! roll->isGenerationRoll)
            return "roll:input";
        if (dynamic_cast<MidiHistoryOverlay*> (&component) != nullptr)
            return "history";
        if (dynamic_cast<CreateButton*> (&component) != nullptr)
            return "button:create";
        if (dynamic_cast<CreateFromScratchOverlay*> (&component) != nullptr)
            return "scratch";
        if (dynamic_cast<QuickshotPanel*> (&component) != nullptr)
            return "page:Easy";
        // The divider between the two panels, and the one under the input roll.
        if (dynamic_cast<DraggableSeparator*> (&component) != nullptr)
            return dynamic_cast<juce::AudioProcessorEditor*> (component.getParentComponent()) != nullptr ? "separator:panels"
                                                                                                         : "separator:roll";
        // Sliders of pages that name them: "slider:noteLength".
        if (auto* slider = dynamic_cast<juce::Slider*> (&component); slider != nullptr && slider->getName().isNotEmpty())
            return "slider:" + slider->getName();
        // This chip type and the next share the "count:" prefix, so a 4 on either gives "count:4".
        // Within one walk the first visible one keeps the key.
        if (auto* chip = dynamic_cast<AiTab::AI2CountChipButton*> (&component))
            return "count:" + juce::String (chip->getNumber());
        if (auto* chip = dynamic_cast<AlgorithmPanel::CountChipButton*> (&component))
            return "count:" + juce::String (chip->getCount());
        // Without a component name there is nothing stable to build a key from, so unnamed text
        // fields, and likewise unnamed combo boxes below, stay out of the layout.
        if (auto* editorField = dynamic_cast<juce::TextEditor*> (&component))
            return editorField->getName().isNotEmpty() ? "editor:" + editorField->getName() : juce::String();
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
            return combo->getName().isNotEmpty() ? "combo:" + combo->getName() : juce::String();
        return {};
    }

    namespace
    {
        /** The input roll's drawn notes ("roll.note.N", by note index) and its icon buttons
            ("roll.button:load", ...), which are not components of their own or have no text. */
        void addInputRollParts (juce::Component& editor, PianoRoll& roll, juce::Rectangle<int> clip, Layout& layout)
        {
            // A note that has no bounds or is scrolled out of the clip is left out, but the others
            // keep their own index: with note 1 out of view the keys are "roll.note.0" and
            // "roll.note.2". Note bounds are relative to the roll's content component, not to the
            // roll, hence the conversion from getContent().
            for (int i = 0; i < roll.getNotes().size(); ++i)
                if (const auto note = roll.getNoteBounds (i); ! note.isEmpty())
                    if (const auto area = editor.getLocalArea (&roll.getContent(), note).getIntersection (clip); ! area.isEmpty())
                        layout["roll.note." + juce::String (i)] = area;

            const std::pair<const char*, juce::Component*> buttons[] = {
                { "load", &roll.getLoadButton() },
                { "history", &roll.getHistoryButton() },
                { "undo", &roll.getUndoButton() },
                { "reset", &roll.getResetButton() },
                { "chords", &roll.getChordsButton() },
            };
            // Unlike the notes, a visible button is stored even when the clip leaves nothing of
            // it, so its rectangle can be empty.
            for (const auto& [name, button] : buttons)
                if (button->isVisible())
                    layout["roll.button:" + juce::String (name)] = editor.getLocalArea (button, button->getLocalBounds()).getIntersection (clip);
        }

        /** The recent-clips overlay's cards ("history.card.N", newest first), its clear button
            (from two entries on) and its close button. */
        void addHistoryOverlayParts (juce::Component& editor, MidiHistoryOverlay& overlay, juce::Rectangle<int> clip, Layout& layout)
        {
            const auto& cards = overlay.getCardBounds();
            // Stops at the shorter of the two lists, so a card rectangle with no entry behind it
            // gets no key.
            for (int i = 0; i < cards.size() && i < overlay.getEntries().size(); ++i)
                layout["history.card." + juce::String (i)] = editor.getLocalArea (&overlay, cards[i]).getIntersection (clip);
            // With no entry or one entry the key is absent, which lets a test tell that case from
            // a button that is there.
            if (overlay.getEntries().size() >= 2)
                layout["history.clear"] = editor.getLocalArea (&overlay, overlay.getClearButtonBounds()).getIntersection (clip);
            if (! overlay.getPanelBounds().isEmpty())
                layout["history.close"] = editor.getLocalArea (&overlay.getCloseButton(), overlay.getCloseButton().getLocalBounds()).getIntersection (clip);
        }

        /** The create-from-scratch overlay's two tabs, which it paints itself. */
        void addScratchOverlayParts (juce::Component& editor, CreateFromScratchOverlay& overlay, juce::Rectangle<int> clip,
                                     Layout& layout)
        {
            // Both areas are in the overlay's own coordinates and have no component to find, so
            // they are mapped from the overlay itself.
            layout["scratch.tab:Melody"] = editor.getLocalArea (&overlay, overlay.getMelodyTabArea()).getIntersection (clip);
            layout["scratch.tab:Chords"] = editor.getLocalArea (&overlay, overlay.getChordsTabArea()).getIntersection (clip);
        }

        // Visits the tree depth first, handling a parent before its children. The clip shrinks on
        // the way down, so each area is the part that shows through all its ancestors: a control
        // from y 380 to 420 in a viewport ending at 400 is recorded 20 high.
        void walk (juce::Component& editor, juce::Component& parent, juce::Rectangle<int> clip, Layout& layout)
        {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;

                const auto area = editor.getLocalArea (child, child->getLocalBounds()).getIntersection (clip);
                // Nothing of this child shows, so its whole subtree is skipped too. A control
                // scrolled out of view therefore has no key, which is how the snapshots before and
                // after scrolling differ.
                if (area.isEmpty())
                    continue;

                const auto name = nameOf (*child);
                // The first component met keeps a key and later ones with the same name are
                // ignored, so a caption used twice points to the earlier one in child order.
                if (name.isNotEmpty() && layout.count (name) == 0)
                    layout[name] = area;

                if (auto* row = dynamic_cast<GenerationRowComponent*> (child); row != nullptr && layout.count ("row") == 0)
                {
                    // The plain "row" keys describe the first visible row that the walk meets. The
                    // play and delete areas are relative to the row and are clipped to its visible
                    // part.
                    layout["row"] = area;
                    layout["row.play"] = editor.getLocalArea (row, row->getPlayArea()).getIntersection (area);
                    layout["row.delete"] = editor.getLocalArea (row, row->getDeleteArea()).getIntersection (area);
                }

                if (auto* roll = dynamic_cast<PianoRoll*> (child); roll != nullptr && ! roll->isGenerationRoll)
                    addInputRollParts (editor, *roll, area, layout);
                if (auto* overlay = dynamic_cast<MidiHistoryOverlay*> (child))
                    addHistoryOverlayParts (editor, *overlay, area, layout);
                if (auto* scratchOverlay = dynamic_cast<CreateFromScratchOverlay*> (child))
                    addScratchOverlayParts (editor, *scratchOverlay, area, layout);
                // Every row also by its file name, where several generations are listed.
                if (auto* row = dynamic_cast<GenerationRowComponent*> (child); row != nullptr && row->getGeneration() != nullptr)
                {
                    // A generation with the file name "probe.mid" gives "row:probe.mid" and
                    // "row:probe.mid.play". If two rows share a file name, the first keeps both
                    // keys.
                    const auto key = "row:" + row->getGeneration()->filename;
                    if (layout.count (key) == 0)
                    {
                        layout[key] = area;
                        layout[key + ".play"] = editor.getLocalArea (row, row->getPlayArea()).getIntersection (area);
                    }
                }

                // Passes the clipped area rather than the incoming clip, which is what makes the
                // clipping add up through nested components.
                walk (editor, *child, area, layout);
            }
        }
    }

    // Takes one snapshot. The walk starts with the editor's children, so the editor itself gets no
    // key, and its local bounds are the outermost clip.
    Layout walkEditor (juce::Component& editor)
    {
        Layout layout;
        walk (editor, editor, editor.getLocalBounds(), layout);
        return layout;
    }

    // The data root is created in the initialiser list so that it is already in place when the
    // settings are dropped and the processor is built below.
    EditorSession::EditorSession (const HostScratchFolder& scratch, PluginVariant variant)
        : root (std::make_unique<ReceiverHostSupport::ScopedHostDataRoot> (scratch))
    {
        // The settings store loads once per process; drop it so the editor reads this scratch's
        // settings, and again at the end so later tests do not see it.
        SettingsManager::resetInstanceForTesting();
        // The processor has to exist before the editor, which is created from it and must not
        // outlive it.
        processor = std::make_unique<MelvantaAudioProcessor> (variant);
        // The session takes ownership of the returned pointer. It may be null, so both probes
        // check it before use.
        editor.reset (createMelvantaEditor (*processor));
    }

    EditorSession::~EditorSession()
    {
        // Takes things down in the reverse order of their creation, the editor before the
        // processor it was made from. A probe that has already released the editor makes this
        // first reset do nothing. The root is a member, so it is still there when the settings are
        // dropped and goes after this body ends.
        editor.reset();
        processor.reset();
        SettingsManager::resetInstanceForTesting();
    }

    // Returns false and changes nothing when no tabbed component has a tab of that name. The match
    // is on the exact text, including case.
    bool showTab (juce::Component& editor, const juce::String& tabName)
    {
        auto* tabs = findChild<juce::TabbedComponent> (editor, [&] (auto& candidate) { return candidate.getTabNames().contains (tabName); });
        if (tabs == nullptr)
            return false;
        // The index cannot be -1 here, because the search accepted the component only if it
        // contains the name.
        tabs->setCurrentTabIndex (tabs->getTabNames().indexOf (tabName));
        return true;
    }

    // Steps through start, tab, selected card, scrolled page, added row and receiver routing, with
    // a snapshot after each. The steps build on one another: the card stays selected and the page
    // is left scrolled to the bottom for the later snapshots, so moving a step changes what those
    // record.
    Result probe (const HostScratchFolder& scratch, const juce::String& tabName, const juce::String& cardId)
    {
        Result result;
        EditorSession session (scratch);
        auto& processor = *session.processor;
        auto& editor = session.editor;
        if (editor == nullptr)
        {
            result.error = "the generator made no editor";
            return result;
        }

        settle();
        result.editorBounds = editor->getLocalBounds();
        result.initial = walkEditor (*editor);

        if (! showTab (*editor, tabName))
        {
            result.error = "no tab named " + tabName;
            return result;
        }
        settle();
        result.onTab = walkEditor (*editor);

        auto* card = findChild<AlgorithmButton> (*editor, [&] (auto& candidate) { return candidate.getId() == cardId; });
        if (card == nullptr)
        {
            result.error = "no card " + cardId + " on the tab " + tabName;
            return result;
        }

        card->setSelected (true);
        settle();
        result.withCard = walkEditor (*editor);

        // Searched upwards from the card, so this is the viewport that scrolls the card's own page
        // and not some other one in the editor.
        auto* viewport = card->findParentComponentOfClass<juce::Viewport>();
        if (viewport == nullptr)
        {
            result.error = "the card is not on a scrolling page";
            return result;
        }

        result.pageViewport = editor->getLocalArea (viewport, viewport->getLocalBounds());
        // The second value is the vertical share, 1.0 being the bottom. A page 1000 high in a
        // viewport 400 high is moved to 600, while a page that fits stays at 0.
        viewport->setViewPositionProportionately (0.0, 1.0);
        settle();
        result.scrolledDown = walkEditor (*editor);

        // The smallest generation that gives the table a row: one note on middle C. Read as
        // samples at 48000 Hz, the note-off at 24000 makes it half a second long.
        Generation generation;
        generation.id = "0123456789abcdef0123456789abcdef";
        generation.filename = "probe.mid";
        generation.transformationType = "probe";
        generation.algorithmName = cardId;
        generation.sampleRateHz = 48000.0;
        generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        generation.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 24000);
        processor.getGenerationManager().addGeneration (generation);
        settle();
        result.withRow = walkEditor (*editor);

        auto* panel = findChild<RightPanel> (*editor, [] (auto&) { return true; });
        if (panel == nullptr)
        {
            result.error = "the editor has no right panel";
            return result;
        }
        // Measured directly from the panel and stored without clipping, under a key that nameOf
        // does not produce.
        result.withRow["toggle:receiver"] = editor->getLocalArea (&panel->receiverToggle, panel->receiverToggle.getLocalBounds());

        // A receiver of this process takes the place of the one a test runs in another process:
        // the chips' places depend only on how many receivers there are.
        if (processor.getRegistry().registerSlot ("Receiver", juce::Uuid().toDashedString().removeCharacters ("-"), true) < 0)
        {
            result.error = "no receiver slot could be registered for the probe";
            return result;
        }
        // The refresh comes after the registration and before routing is switched on, so that the
        // panel knows the new receiver by the time the rows show their chips.
        panel->refreshReceivers();
        panel->receiverToggle.setState (true);
        // The handler is called by hand after the state is set, so routing takes effect without a
        // mouse click and a handler that reads the toggle finds it on.
        panel->receiverToggle.onToggle (true);
        settle();
        result.withReceiver = walkEditor (*editor);

        auto* row = findChild<GenerationRowComponent> (*editor, [] (auto&) { return true; });
        // Exactly two entries are expected, Master and the one receiver registered above. More or
        // fewer would shift the chips, so the probe gives up rather than record misleading places.
        if (row == nullptr || ! row->getReceiverChips().isVisible() || row->getReceiverChips().getEntries().size() != 2)
        {
            result.error = "the row shows no Master and receiver chips with routing on";
            return result;
        }
        auto& chips = row->getReceiverChips();
        chips.layoutChips();   // as its paint does
        // Chips are keyed by position, "row.chip.0" and "row.chip.1". Their bounds are rounded
        // outwards to whole pixels, so a chip from x 10.4 to 29.6 is recorded from 10 to 30.
        for (size_t i = 0; i < chips.getEntries().size(); ++i)
            result.withReceiver["row.chip." + juce::String ((int) i)] = editor->getLocalArea (&chips, chips.getEntries()[i].bounds.getSmallestIntegerContainer());

        // This is a reference to the session's own pointer, so the editor is gone from here on,
        // and the card, panel, row and chips found above must not be used after it.
        editor.reset();
        settle();
        return result;
    }

    // Adds the rows under their transformation type, next to the file name keys of the walk: a
    // track of type "Band: Bass" gets "row:Band: Bass" here and "row:Band_Bass.mid" there. Areas
    // are not clipped to the parents, so a row scrolled out of the table is still recorded with
    // its full size. With two rows of one type the later one overwrites the earlier.
    void addRows (juce::Component& editor, Layout& layout)
    {
        // Held in a std::function because the lambda calls itself through the captured variable,
        // which a plain auto lambda could not do.
        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;
                auto* row = dynamic_cast<GenerationRowComponent*> (child);
                // A row without a generation has no type to be keyed by and is searched like any
                // other container. A row that has one is recorded and not descended into.
                if (row == nullptr || row->getGeneration() == nullptr)
                {
                    visit (*child);
                    continue;
                }

                const auto name = "row:" + row->getGeneration()->transformationType;
                const auto area = editor.getLocalArea (row, row->getLocalBounds());
                layout[name] = area;
                layout[name + ".play"] = editor.getLocalArea (row, row->getPlayArea()).getIntersection (area);
                layout[name + ".select"] = editor.getLocalArea (row, row->getSelectArea()).getIntersection (area);
                layout[name + ".details"] = editor.getLocalArea (row, row->getDetailsToggleArea()).getIntersection (area);
                // The button is a component of its own, so its key exists only while it is visible
                // and has a size. A missing key tells a test that the row offers no regenerate
                // button at that moment.
                auto& regenerate = row->getRegenerateButton();
                if (regenerate.isVisible() && ! regenerate.getBounds().isEmpty())
                    layout[name + ".regenerate"] = editor.getLocalArea (&regenerate, regenerate.getLocalBounds());
            }
        };
        visit (editor);
    }

    // Records the Band tab, then its generated tracks with one row expanded. It registers one
    // receiver per name and adds one track per type, and expandType has to equal one of trackTypes
    // or the last step ends with an error.
    BandResult probeBand (const HostScratchFolder& scratch, const juce::StringArray& receiverNames,
                          const juce::StringArray& trackTypes, const juce::String& expandType)
    {
        BandResult result;
        EditorSession session (scratch);
        auto& processor = *session.processor;
        auto& editor = session.editor;
        if (editor == nullptr)
        {
            result.error = "the generator made no editor";
            return result;
        }

        result.editorBounds = editor->getLocalBounds();
        result.initial = walkEditor (*editor);
        if (! showTab (*editor, "Band"))
        {
            result.error = "no tab named Band";
            return result;
        }
        result.onTab = walkEditor (*editor);

        auto* page = findChild<ArrangerPanel> (*editor, [] (auto&) { return true; });
        // A missing page and a page outside any viewport both end up as a null viewport, so one
        // check covers the two.
        auto* viewport = page != nullptr ? page->findParentComponentOfClass<juce::Viewport>() : nullptr;
        if (viewport == nullptr)
        {
            result.error = "the Band tab is not on a scrolling page";
            return result;
        }
        result.pageViewport = editor->getLocalArea (viewport, viewport->getLocalBounds());
        viewport->setViewPositionProportionately (0.0, 1.0);
        result.scrolledDown = walkEditor (*editor);
        // Goes back to the top so that the snapshots with tracks show the page as it was first
        // opened.
        viewport->setViewPositionProportionately (0.0, 0.0);

        // Receivers of this process stand for those the test runs in others: the rows' chips
        // depend only on how many there are.
        for (const auto& name : receiverNames)
            if (processor.getRegistry().registerSlot (name, juce::Uuid().toDashedString().removeCharacters ("-"), true) < 0)
            {
                result.error = "no receiver slot for " + name;
                return result;
            }

        auto* panel = findChild<RightPanel> (*editor, [] (auto&) { return true; });
        if (panel == nullptr)
        {
            result.error = "the editor has no right panel";
            return result;
        }
        // Put into the snapshot taken on the tab, although it is measured later, so that a test
        // has the toggle's place before any track exists.
        result.onTab["toggle:receiver"] = editor->getLocalArea (&panel->receiverToggle, panel->receiverToggle.getLocalBounds());
        panel->refreshReceivers();
        // When routing is already on the handler is not run a second time. The switch does not
        // depend on receiverNames, so routing goes on even with an empty list.
        if (! panel->receiverToggle.getState())
        {
            panel->receiverToggle.setState (true);
            panel->receiverToggle.onToggle (true);
        }

        juce::Array<Generation> tracks;
        for (const auto& type : trackTypes)
        {
            Generation track;
            // Each track gets a fresh id of 32 hex digits, the UUID without its dashes, so tracks
            // of the same type still differ.
            track.id = juce::Uuid().toDashedString().removeCharacters ("-");
            // "Band: Drums" becomes "Band_Drums.mid". A type without the "Band: " prefix gives
            // "Band_.mid", so several such types would share one file name key in the walk.
            track.filename = "Band_" + type.fromFirstOccurrenceOf ("Band: ", false, false) + ".mid";
            track.transformationType = type;
            track.algorithmName = "arranger";
            track.sampleRateHz = 48000.0;
            track.isSelectedForPlay = true;
            track.loopEndTime = 8.0;
            track.midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
            track.midi.addEvent (juce::MidiMessage::noteOff (1, 48), 24000);
            tracks.add (track);
        }
        // Adds the tracks in one call, so the generation manager receives the band as a group
        // instead of as separate generations.
        processor.getGenerationManager().addGenerations (tracks);
        result.withTracks = walkEditor (*editor);
        // Has to follow the walk, whose result replaces the whole layout. The type keys are then
        // merged into it.
        addRows (*editor, result.withTracks);

        auto* table = findChild<GenerationsTable> (*editor, [] (auto&) { return true; });
        // Picks the first row whose type equals expandType, skipping rows that hold no generation.
        auto* row = findChild<GenerationRowComponent> (*editor, [&] (auto& candidate) {
            return candidate.getGeneration() != nullptr && candidate.getGeneration()->transformationType == expandType;
        });
        if (table == nullptr || row == nullptr)
        {
            result.error = "no row of " + expandType;
            return result;
        }
        // The table expands by row index, so the index is read from the row just found and not
        // from the track's position in trackTypes.
        table->toggleRowExpanded (row->getRowIndex());
        result.expanded = walkEditor (*editor);
        // Expanding a row can move the others, so every row is measured again instead of reusing
        // the places from withTracks.
        addRows (*editor, result.expanded);

        editor.reset();
        return result;
    }
}
