// The layout probe names what the real-window flows click in the input roll and in the recent
// clips overlay, at the places the editor draws them.
#include "EditorLayoutProbe.h"
#include "HostScratchFolder.h"
#include "core/SettingsManager.h"
#include "ui/generations/MidiHistoryOverlay.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

namespace
{
    // Builds two notes back to back: pitch 60 from sample 0 to `rate`, then pitch 67 from `rate`
    // to twice that. At 44100 Hz each lasts one second, which is two quarter notes at 120 bpm. The
    // first note's off goes in before the second note's on because both fall on the same sample
    // and the buffer keeps insertion order there.
    juce::MidiBuffer twoNotes (double rate)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), (int) rate);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), (int) rate);
        midi.addEvent (juce::MidiMessage::noteOff (1, 67), (int) (2 * rate));
        return midi;
    }
}

TEST (EditorLayoutProbeNames, namesTheInputRollsNotesAndButtonsAndTheRecentClipsCards)
{
    HostScratchFolder scratch;
    EditorLayoutProbe::EditorSession session (scratch);
    ASSERT_NE (session.editor, nullptr);
    auto& editor = *session.editor;

    // The search goes depth first through the editor, so the filter on `isGenerationRoll` is what
    // keeps a generation's roll from being picked up in place of the input roll.
    auto* roll = EditorLayoutProbe::findChild<PianoRoll> (editor, [] (PianoRoll& r) { return ! r.isGenerationRoll; });
    ASSERT_NE (roll, nullptr);
    roll->setMidiData (twoNotes (44100.0), 44100.0, 4.0, 120.0);

    auto layout = EditorLayoutProbe::walkEditor (editor);
    ASSERT_EQ (layout.count ("roll:input"), 1u);
    const auto rollArea = layout["roll:input"];
    // Each count is asserted before its bounds are read, because operator[] on the map would
    // otherwise insert an empty rectangle for a missing name.
    for (const auto* name : { "roll.note.0", "roll.note.1", "roll.button:load", "roll.button:history" })
    {
        ASSERT_EQ (layout.count (name), 1u) << name;
        EXPECT_TRUE (rollArea.contains (layout[name])) << name;
    }
    EXPECT_EQ (layout.count ("roll.button:undo"), 0u) << "hidden until a deletion";
    // Note bounds are relative to the roll's scrolled content, hence the conversion. The layout
    // clips to what is visible, so equality also shows that the note is fully in view.
    EXPECT_EQ (layout["roll.note.0"], editor.getLocalArea (&roll->getContent(), roll->getNoteBounds (0)));
    EXPECT_LT (layout["roll.note.0"].getX(), layout["roll.note.1"].getX());
    EXPECT_GT (layout["roll.note.0"].getY(), layout["roll.note.1"].getY()) << "the lower pitch sits lower";

    roll->selectNote (0, false);
    // The remaining note must not move up to index 0, or "roll.note.0" would still be found.
    roll->deleteSelectedNotes();
    layout = EditorLayoutProbe::walkEditor (editor);
    EXPECT_EQ (layout.count ("roll.note.0"), 0u) << "a deleted note is not drawn";
    EXPECT_EQ (layout.count ("roll.button:undo"), 1u);
    EXPECT_EQ (layout.count ("roll.button:reset"), 1u);

    auto& settings = SettingsManager::getInstance();
    // The session has put a fresh settings store in place, so these two entries are what the
    // overlay's two cards stand for.
    ASSERT_TRUE (settings.addMidiHistoryEntry (twoNotes (44100.0), 44100.0, 120.0, "Recording", "First", 0.0, 0.0));
    juce::MidiBuffer other;
    other.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 0);
    other.addEvent (juce::MidiMessage::noteOff (1, 50), 22050);
    ASSERT_TRUE (settings.addMidiHistoryEntry (other, 44100.0, 120.0, "Recording", "Second", 0.0, 0.0));

    MidiHistoryOverlay overlay;
    overlay.show (editor);
    layout = EditorLayoutProbe::walkEditor (editor);
    for (const auto* name : { "history", "history.card.0", "history.card.1", "history.clear", "history.close" })
        EXPECT_EQ (layout.count (name), 1u) << name;
    EXPECT_EQ (layout["history"], editor.getLocalBounds());
    // No conversion is needed here: the overlay fills the editor from its origin, so both share
    // coordinates.
    EXPECT_EQ (layout["history.card.1"], overlay.getCardBounds()[1]);
    EXPECT_EQ (layout["history.clear"], overlay.getClearButtonBounds());
    overlay.close();
}
