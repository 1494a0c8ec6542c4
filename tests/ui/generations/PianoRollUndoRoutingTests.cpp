// Ctrl+Z in the real window: the input roll keeps it only for a note deletion it can undo; every
// other Ctrl+Z travels up to the editor, whose undo restores deleted generations.
#include "generator/MelvantaAudioProcessor.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/editor/CreateMelvantaEditor.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** What the window's peer does with a key: the component with the focus first, then each
        parent in turn, until one consumes it. */
    bool deliverKey (juce::Component& focused, const juce::KeyPress& key)
    {
        for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;
        return false;
    }

    PianoRoll* findInputRoll (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* roll = dynamic_cast<PianoRoll*> (child); roll != nullptr && ! roll->isGenerationRoll)
                return roll;
            if (auto* found = findInputRoll (*child))
                return found;
        }
        return nullptr;
    }

    class PianoRollUndoRoutingTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            start();
            processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
            editor.reset (createMelvantaEditor (*processor));
            ASSERT_NE (editor, nullptr);
        }

        void TearDown() override
        {
            editor.reset();
            processor.reset();
            SettingsFixture::TearDown();
        }

        std::unique_ptr<MelvantaAudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}

TEST_F (PianoRollUndoRoutingTest, ctrlZAfterAClickInTheRollStillRestoresADeletedGeneration)
{
    auto& history = processor->getGenerationManager();
    Generation g;
    g.id = "0123456789abcdef0123456789abcdef";
    g.midi = guitest::notesBuffer ({ { 60, 0.0, 0.5 } });
    history.addGeneration (g);
    history.deleteGeneration (g.id);
    ASSERT_EQ (history.getGenerations().size(), 0);

    auto* roll = findInputRoll (*editor);
    ASSERT_NE (roll, nullptr);
    roll->setMidiData (guitest::notesBuffer ({ { 60, 0.0, 1.0 }, { 64, 1.0, 1.0 } }), 44100.0, 2.0, 120.0);
    auto& content = roll->getContent();
    const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::ctrlModifier, 0);

    // A note deletion in the roll: the first Ctrl+Z brings the note back, in the roll only.
    const auto notePoint = juce::Point<float> (roll->timeToX (0.1),
                                               (float) PianoRoll::rulerHeight + ((float) roll->getRowForPitch (60) + 0.5f) * roll->getRowHeight());
    content.mouseDown (guitest::mouseEvent (content, notePoint, guitest::leftButton(), notePoint));
    content.mouseUp (guitest::mouseEvent (content, notePoint, guitest::leftButton(), notePoint));
    ASSERT_EQ (roll->getSelection().size(), 1u);
    ASSERT_TRUE (deliverKey (content, juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (roll->getDeletedNotes().size(), 1u);

    EXPECT_TRUE (deliverKey (content, ctrlZ));
    EXPECT_TRUE (roll->getDeletedNotes().empty());
    EXPECT_EQ (history.getGenerations().size(), 0) << "the roll's undo went first";

    // Nothing left to undo in the roll: the next Ctrl+Z reaches the editor.
    EXPECT_TRUE (deliverKey (content, ctrlZ));
    ASSERT_EQ (history.getGenerations().size(), 1);
    EXPECT_EQ (history.getGenerations()[0].id, g.id);

    // With nothing to undo anywhere, nobody consumes it.
    EXPECT_FALSE (deliverKey (content, ctrlZ));
}
