#include "EditorLayoutProbe.h"

#include "ReceiverHostSupport.h"
#include "core/SettingsManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/algorithms/AlgorithmButton.h"
#include "ui/common/PrimaryButton.h"
#include "ui/editor/CreateMelvantaEditor.h"
#include "ui/generations/GenerationRowComponent.h"
#include "ui/generations/GenerationsTable.h"
#include "ui/generations/RightPanel.h"

namespace EditorLayoutProbe
{
    namespace
    {
        // Layout here is synchronous: setSize, the tab switch and the card's selection lay out
        // the editor before they return, so there is no message loop to run (the test program
        // has none it may spin).
        void settle() {}
    }

    juce::String nameOf (juce::Component& component)
    {
        if (auto* tab = dynamic_cast<juce::TabBarButton*> (&component))
            return "tab:" + tab->getButtonText();
        if (auto* card = dynamic_cast<AlgorithmButton*> (&component))
            return "card:" + card->getId();
        if (auto* primary = dynamic_cast<PrimaryButton*> (&component))
            return "button:" + primary->getText();
        if (auto* button = dynamic_cast<juce::Button*> (&component))
            return button->getButtonText().isNotEmpty() ? "button:" + button->getButtonText() : juce::String();
        if (dynamic_cast<GenerationsTable*> (&component) != nullptr)
            return "table";
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&component))
            return combo->getName().isNotEmpty() ? "combo:" + combo->getName() : juce::String();
        if (auto* field = dynamic_cast<juce::TextEditor*> (&component))
            return field->getName().isNotEmpty() ? "field:" + field->getName() : juce::String();
        return {};
    }

    namespace
    {
        void walk (juce::Component& editor, juce::Component& parent, juce::Rectangle<int> clip, Layout& layout)
        {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;

                const auto area = editor.getLocalArea (child, child->getLocalBounds()).getIntersection (clip);
                if (area.isEmpty())
                    continue;

                const auto name = nameOf (*child);
                if (name.isNotEmpty() && layout.count (name) == 0)
                    layout[name] = area;

                if (auto* row = dynamic_cast<GenerationRowComponent*> (child); row != nullptr && layout.count ("row") == 0)
                {
                    layout["row"] = area;
                    layout["row.play"] = editor.getLocalArea (row, row->getPlayArea()).getIntersection (area);
                    layout["row.delete"] = editor.getLocalArea (row, row->getDeleteArea()).getIntersection (area);
                }

                walk (editor, *child, area, layout);
            }
        }
    }

    Layout walkEditor (juce::Component& editor)
    {
        Layout layout;
        walk (editor, editor, editor.getLocalBounds(), layout);
        return layout;
    }

    EditorSession::EditorSession (const HostScratchFolder& scratch, PluginVariant variant)
        : root (std::make_unique<ReceiverHostSupport::ScopedHostDataRoot> (scratch))
    {
        // The settings store loads once per process; drop it so the editor reads this scratch's
        // settings, and again at the end so later tests do not see it.
        SettingsManager::resetInstanceForTesting();
        processor = std::make_unique<MelvantaAudioProcessor> (variant);
        editor.reset (createMelvantaEditor (*processor));
    }

    EditorSession::~EditorSession()
    {
        editor.reset();
        processor.reset();
        SettingsManager::resetInstanceForTesting();
    }

    bool showTab (juce::Component& editor, const juce::String& tabName)
    {
        auto* tabs = findChild<juce::TabbedComponent> (editor, [&] (auto& candidate)
                                                        { return candidate.getTabNames().contains (tabName); });
        if (tabs == nullptr)
            return false;
        tabs->setCurrentTabIndex (tabs->getTabNames().indexOf (tabName));
        return true;
    }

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

        auto* viewport = card->findParentComponentOfClass<juce::Viewport>();
        if (viewport == nullptr)
        {
            result.error = "the card is not on a scrolling page";
            return result;
        }

        result.pageViewport = editor->getLocalArea (viewport, viewport->getLocalBounds());
        viewport->setViewPositionProportionately (0.0, 1.0);
        settle();
        result.scrolledDown = walkEditor (*editor);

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
        result.withRow["toggle:receiver"] = editor->getLocalArea (&panel->receiverToggle, panel->receiverToggle.getLocalBounds());

        // A receiver of this process takes the place of the one a test runs in another process:
        // the chips' places depend only on how many receivers there are.
        if (processor.getRegistry().registerSlot ("Receiver", juce::Uuid().toDashedString().removeCharacters ("-"), true) < 0)
        {
            result.error = "no receiver slot could be registered for the probe";
            return result;
        }
        panel->refreshReceivers();
        panel->receiverToggle.setState (true);
        panel->receiverToggle.onToggle (true);
        settle();
        result.withReceiver = walkEditor (*editor);

        auto* row = findChild<GenerationRowComponent> (*editor, [] (auto&) { return true; });
        if (row == nullptr || ! row->getReceiverChips().isVisible() || row->getReceiverChips().getEntries().size() != 2)
        {
            result.error = "the row shows no Master and receiver chips with routing on";
            return result;
        }
        auto& chips = row->getReceiverChips();
        chips.layoutChips();    // as its paint does
        for (size_t i = 0; i < chips.getEntries().size(); ++i)
            result.withReceiver["row.chip." + juce::String ((int) i)]
                = editor->getLocalArea (&chips, chips.getEntries()[i].bounds.getSmallestIntegerContainer());

        editor.reset();
        settle();
        return result;
    }
}
