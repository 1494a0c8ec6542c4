/*
 * Drives a PianoRoll through mouse and key events and checks which notes end up selected, marked
 * as deleted or sounded. The fixture loads one four-note take, and the tests pass events straight
 * to mouseDown, mouseUp and keyPressed, then read the result back through the roll's getters.
 * Points come from the roll's own time and row conversion, so they follow its layout. Selection,
 * deletion marks and the loop region live in the roll and carry over between the steps of a test,
 * so loops over independent cases reset them first. The audition test adds a real processor and
 * reads the MIDI it puts out block by block.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

#include <set>

using guitest::TestNote;

namespace
{
    // Used both to build the note buffers and to load them, so times given in seconds come back
    // from the roll as the same seconds.
    constexpr double rate = 44100.0;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;
    constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr auto alt = juce::ModifierKeys::altModifier;

    /** A 4 s take in a roll whose content is 600 x 340 px: 145 px per second. Notes 0..3:
        C4 at 0 s (1 s), E4 at 1 s (0.4 s), C4 at 0.5 s (1 s, overlapping note 0), G4 at 3 s
        (0.01 s, under 2 px wide). */
    class PianoRollEditingTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            // The deletion test looks for [DEBUG] lines in the log, so the level has to let them
            // through.
            writeConfig (R"({"logging": {"level": "DEBUG"}})");
            start();

            roll.setSize (645, 372);
            roll.setOnLoopRegionChanged ([this] { ++loopChanges; });
            // Note 2 starts before note 1, so an index says nothing about the order of the starts.
            roll.setMidiData (guitest::notesBuffer ({ { 60, 0.0, 1.0 }, { 64, 1.0, 0.4 }, { 60, 0.5, 1.0 }, { 67, 3.0, 0.01 } }, rate),
                              rate, 4.0, 120.0);
            // Zeroed after the load, so the counts in the tests cover only what happens after
            // SetUp, whether or not loading itself reports a loop change.
            loopChanges = 0;
        }

        juce::Component& content() { return roll.getContent(); }

        /** The centre of a pitch's row at a time, in content coordinates. */
        juce::Point<float> at (double seconds, int pitch) const
        {
            // Rows count downwards from the ruler, and the added 0.5 lands in the middle of the
            // row, where rounding cannot tip the point into a neighbouring pitch.
            const auto row = roll.getRowForPitch (pitch);
            return { roll.timeToX (seconds), (float) PianoRoll::rulerHeight + ((float) row + 0.5f) * roll.getRowHeight() };
        }

        void click (juce::Point<float> p, int modifiers = 0)
        {
            // Press and release share one position, which is also passed as the mouse-down point,
            // so the gesture has no drag distance.
            const auto mods = guitest::leftButton (modifiers);
            content().mouseDown (guitest::mouseEvent (content(), p, mods, p));
            content().mouseUp (guitest::mouseEvent (content(), p, mods, p));
        }

        // The text character is 0, so a shortcut can be recognised only by its key code and
        // modifiers. The result tells whether the roll consumed the key.
        bool press (int keyCode, int modifiers = 0) { return roll.keyPressed (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0)); }

        std::set<int> selection() const { return roll.getSelection(); }

        // Built together with the fixture object, so it already exists when SetUp writes the
        // config and calls start().
        PianoRoll roll;
        int loopChanges = 0;
    };
}

TEST_F (PianoRollEditingTest, findNoteAt_answersWithTheTopmostVisibleNoteOfTheRow)
{
    // At 145 px per second, 0.01 s is 1.45 px. A click still hits the note 3.9 px from its start
    // and misses at 4.1 px, so a short note has a clickable width of about 4 px, wider than it is.
    const auto x0 = roll.timeToX (3.0);   // the short G4 (1.45 px wide)

    struct Case
    {
        const char* what;
        juce::Point<float> point;
        int expected;
    };
    const Case cases[] = {
        { "the start of C4", at (0.1, 60), 0 },
        { "where two C4s overlap: the higher index", at (0.75, 60), 2 },
        { "E4", at (1.2, 64), 1 },
        { "the second C4 alone", at (1.45, 60), 2 },
        { "past every C4", at (1.6, 60), -1 },
        { "a row of another pitch", at (0.1, 62), -1 },
        { "a short note 3.9 px from its start", { x0 + 3.9f, at (3.0, 67).y }, 3 },
        { "a short note 4.1 px from its start", { x0 + 4.1f, at (3.0, 67).y }, -1 },
        { "below the last row", { 10.0f, 400.0f }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (roll.findNoteAt (c.point), c.expected) << c.what;

    // The tooltip scan is 2 px wide for short notes and names deleted notes too.
    EXPECT_TRUE (roll.findNoteForTooltip ({ x0 + 1.9f, at (3.0, 67).y }).has_value());
    EXPECT_FALSE (roll.findNoteForTooltip ({ x0 + 2.1f, at (3.0, 67).y }).has_value());

    // Passing false replaces the selection, so exactly note 1 gets deleted. After that, clicks
    // pass through it while the tooltip lookup still finds it.
    roll.selectNote (1, false);
    roll.deleteSelectedNotes();
    EXPECT_EQ (roll.findNoteAt (at (1.2, 64)), -1);
    ASSERT_TRUE (roll.findNoteForTooltip (at (1.2, 64)).has_value());
    EXPECT_EQ (roll.findNoteForTooltip (at (1.2, 64))->pitch, 64);

    // The tooltip names the note the way the rest of the window does (60 is C3 there).
    content().mouseMove (guitest::mouseEvent (content(), at (0.1, 60)));
    EXPECT_EQ (roll.getContent().getTooltip(), "C3");

    // A roll that never received MIDI has no notes to search and must answer -1.
    PianoRoll empty;
    empty.setSize (645, 372);
    EXPECT_EQ (empty.findNoteAt ({ 10.0f, 100.0f }), -1);
}

TEST_F (PianoRollEditingTest, clicks_selectReplaceAddAndClearByTheModifiersHeld)
{
    struct Step
    {
        const char* what;
        juce::Point<float> point;
        int modifiers;
        std::set<int> expected;
        bool marquee;
    };
    // The steps run in order on one selection, and each expectation builds on the step before.
    // Shift-clicking E4 gives { 0, 1 } because the plain click before it left { 0 }. Pressing on
    // empty space starts a marquee whatever modifier is held; here it has no size and catches
    // nothing, so the modifier alone decides whether the old selection stays.
    const Step steps[] = {
        { "a plain click selects", at (1.2, 64), 0, { 1 }, false },
        { "a plain click replaces", at (0.1, 60), 0, { 0 }, false },
        { "Shift adds", at (1.2, 64), shift, { 0, 1 }, false },
        { "Ctrl on empty space keeps the selection", at (2.5, 62), ctrl, { 0, 1 }, true },
        { "Shift on empty space keeps it too", at (2.5, 62), shift, { 0, 1 }, true },
        { "empty space without modifiers clears", at (2.5, 62), 0, {}, true },
    };

    for (const auto& s : steps)
    {
        const auto mods = guitest::leftButton (s.modifiers);
        content().mouseDown (guitest::mouseEvent (content(), s.point, mods, s.point));
        EXPECT_EQ (roll.isMarqueeActive(), s.marquee) << s.what;
        content().mouseUp (guitest::mouseEvent (content(), s.point, mods, s.point));
        EXPECT_EQ (selection(), s.expected) << s.what;
        EXPECT_FALSE (roll.isMarqueeActive()) << s.what;
    }

    // selectNote ignores indices outside the notes; clearSelection forgets the last click.
    roll.selectNote (7, false);
    roll.selectNote (-1, true);
    EXPECT_TRUE (selection().empty());
    roll.selectNote (2, false);
    EXPECT_EQ (roll.getLastClickedNote(), 2);
    roll.clearSelection();
    EXPECT_EQ (roll.getLastClickedNote(), -1);
}

TEST_F (PianoRollEditingTest, marquee_judgesNotesByTheirStartAndRowCentre)
{
    // A row is about 23 px high, so an offset of 5 px stays inside the row and one of 15 px leaves
    // it. Drags that begin at a time where a note lies start 15 px off, since a press on the note
    // itself would select it instead of opening a marquee. The upward drag starts at 0.6 s below
    // the C4 row and ends at -0.1 s, which takes in the starts at 0 s and 0.5 s: notes 0 and 2.
    const auto c4 = at (0.0, 60).y, e4 = at (1.0, 64).y;

    struct Case
    {
        const char* what;
        juce::Point<float> from, to;
        int modifiers;
        std::set<int> before, expected;
    };
    const Case cases[] = {
        { "covers E4's start", { roll.timeToX (0.9), e4 - 5 }, { roll.timeToX (1.2), e4 + 5 }, 0, {}, { 1 } },
        { "covers E4's end but not its start", { roll.timeToX (1.2), e4 - 15 }, { roll.timeToX (2.5), e4 + 5 }, 0, {}, {} },
        { "dragged up and left", { roll.timeToX (0.6), c4 + 15 }, { roll.timeToX (-0.1), c4 - 5 }, 0, {}, { 0, 2 } },
        { "the start point itself is inside", { roll.timeToX (1.0), e4 - 15 }, { roll.timeToX (1.01), e4 + 5 }, 0, {}, { 1 } },
        { "Shift keeps what was selected", { roll.timeToX (0.9), e4 - 5 }, { roll.timeToX (1.2), e4 + 5 }, shift, { 3 }, { 1, 3 } },
        { "without Shift it replaces", { roll.timeToX (0.9), e4 - 5 }, { roll.timeToX (1.2), e4 + 5 }, 0, { 3 }, { 1 } },
    };

    for (const auto& c : cases)
    {
        // Clearing first makes the cases independent; the notes in before are then added one at a
        // time.
        roll.clearSelection();
        for (const auto i : c.before)
            roll.selectNote (i, true);

        guitest::dragMouse (content(), c.from, { c.to }, guitest::leftButton (c.modifiers));
        EXPECT_EQ (selection(), c.expected) << c.what;
        EXPECT_FALSE (roll.isMarqueeActive()) << c.what;
    }
}

TEST_F (PianoRollEditingTest, deletions_areMarksWithOneBatchOfUndoAndAReset)
{
    // A note is a note-on and a note-off, so half the event count is the number of notes. The loop
    // covers the whole take after loading, hence 4.
    const auto notesInLoop = [this] { return roll.getLoopRegionMidi().getNumEvents() / 2; };
    ASSERT_EQ (notesInLoop(), 4);

    roll.selectNote (0, false);
    roll.selectNote (1, true);
    ASSERT_TRUE (press (juce::KeyPress::deleteKey));
    EXPECT_EQ (roll.getDeletedNotes(), (std::set<int> { 0, 1 }));
    EXPECT_TRUE (selection().empty());
    EXPECT_EQ (notesInLoop(), 2);
    EXPECT_EQ (loopChanges, 1);
    EXPECT_TRUE (roll.getUndoButton().isVisible());
    EXPECT_TRUE (roll.getResetButton().isVisible());
    EXPECT_EQ (roll.getSourceMidi().getNumEvents(), 8) << "the source MIDI stays whole";

    roll.selectNote (3, false);
    ASSERT_TRUE (press (juce::KeyPress::backspaceKey));
    EXPECT_EQ (roll.getDeletedNotes(), (std::set<int> { 0, 1, 3 }));

    // Ctrl+Z restores only the last batch; a second one has nothing left and is not consumed.
    EXPECT_TRUE (press ('Z', ctrl));
    EXPECT_EQ (roll.getDeletedNotes(), (std::set<int> { 0, 1 }));
    // There is one level of undo. Notes 0 and 1 from the first batch can now come back only
    // through Reset, which is why that button stays.
    EXPECT_FALSE (roll.getUndoButton().isVisible());
    EXPECT_TRUE (roll.getResetButton().isVisible());
    EXPECT_TRUE (selection().empty()) << "undo does not restore the selection";
    EXPECT_FALSE (press ('Z', ctrl));
    EXPECT_EQ (roll.getDeletedNotes(), (std::set<int> { 0, 1 }));

    roll.resetDeletedNotes();
    EXPECT_TRUE (roll.getDeletedNotes().empty());
    EXPECT_FALSE (roll.getResetButton().isVisible());
    EXPECT_EQ (notesInLoop(), 4);
    // The four changes are two deletions, one undo and one reset. The refused second Ctrl+Z must
    // not add a fifth.
    EXPECT_EQ (loopChanges, 4);

    // Select all skips deleted notes; a new take forgets every mark.
    roll.selectNote (2, false);
    roll.deleteSelectedNotes();
    // The key code is a lower-case 'a' here and an upper-case 'A' in the key table; both must
    // work.
    EXPECT_TRUE (press ('a', ctrl));
    EXPECT_EQ (selection(), (std::set<int> { 0, 1, 3 }));
    roll.setMidiData (guitest::notesBuffer ({ { 60, 0.0, 1.0 } }, rate), rate, 4.0, 120.0);
    EXPECT_TRUE (roll.getDeletedNotes().empty());
    EXPECT_TRUE (selection().empty());
    EXPECT_FALSE (roll.hasDeletionToUndo());
    EXPECT_FALSE (roll.getUndoButton().isVisible());

    const auto log = readLog();
    // Deleting logs the running total of marks, so removing the single note 3 logs 3, while undo
    // logs the size of the restored batch, 1.
    EXPECT_TRUE (log.contains ("[DEBUG] PianoRoll: Deleted notes, total deleted: 2"));
    EXPECT_TRUE (log.contains ("[DEBUG] PianoRoll: Deleted notes, total deleted: 3"));
    EXPECT_TRUE (log.contains ("[DEBUG] PianoRoll: Undo 1 notes"));
    EXPECT_TRUE (log.contains ("[DEBUG] PianoRoll: Reset to original MIDI"));
}

// The table fixes how strict each shortcut is about extra modifiers: Ctrl+A accepts Shift and Alt,
// Ctrl+Z accepts Alt but not Shift, and Delete and Escape refuse Shift. Shift with an arrow moves
// the loop start by one beat and Alt with an arrow moves the loop end.
TEST_F (PianoRollEditingTest, keys_doWhatTheTableSaysAndLeaveEverythingElseToTheParent)
{
    struct Case
    {
        const char* what;
        int keyCode, modifiers;
        bool withSelection, withDeletion;
        // The return value of keyPressed; false lets JUCE offer the key to the parent component.
        bool consumed;
        std::set<int> selectionAfter, deletedAfter;
        double loopStartAfter, loopEndAfter;
    };

    // One beat at 120 BPM is 0.5 s; the loop starts as [1, 3].
    const Case cases[] = {
        { "Delete", juce::KeyPress::deleteKey, 0, true, false, true, {}, { 1 }, 1.0, 3.0 },
        { "Backspace", juce::KeyPress::backspaceKey, 0, true, false, true, {}, { 1 }, 1.0, 3.0 },
        { "Delete with nothing selected", juce::KeyPress::deleteKey, 0, false, false, false, {}, {}, 1.0, 3.0 },
        { "Shift+Delete", juce::KeyPress::deleteKey, shift, true, false, false, { 1 }, {}, 1.0, 3.0 },
        { "Ctrl+A", 'A', ctrl, false, false, true, { 0, 1, 2, 3 }, {}, 1.0, 3.0 },
        { "Ctrl+Shift+Alt+A", 'A', ctrl | shift | alt, false, false, true, { 0, 1, 2, 3 }, {}, 1.0, 3.0 },
        { "A alone", 'A', 0, true, false, false, { 1 }, {}, 1.0, 3.0 },
        { "Escape", juce::KeyPress::escapeKey, 0, true, false, true, {}, {}, 1.0, 3.0 },
        { "Shift+Escape", juce::KeyPress::escapeKey, shift, true, false, false, { 1 }, {}, 1.0, 3.0 },
        { "Ctrl+Z with a deletion", 'Z', ctrl, false, true, true, {}, {}, 1.0, 3.0 },
        { "Ctrl+Alt+Z with a deletion", 'Z', ctrl | alt, false, true, true, {}, {}, 1.0, 3.0 },
        { "Ctrl+Z with nothing to undo", 'Z', ctrl, false, false, false, {}, {}, 1.0, 3.0 },
        { "Ctrl+Shift+Z", 'Z', ctrl | shift, false, true, false, {}, { 1 }, 1.0, 3.0 },
        { "Shift+Left", juce::KeyPress::leftKey, shift, false, false, true, {}, {}, 0.5, 3.0 },
        { "Shift+Right", juce::KeyPress::rightKey, shift, false, false, true, {}, {}, 1.5, 3.0 },
        { "Alt+Left", juce::KeyPress::leftKey, alt, false, false, true, {}, {}, 1.0, 2.5 },
        { "Alt+Right", juce::KeyPress::rightKey, alt, false, false, true, {}, {}, 1.0, 3.5 },
        { "Left alone", juce::KeyPress::leftKey, 0, false, false, false, {}, {}, 1.0, 3.0 },
        { "Space", juce::KeyPress::spaceKey, 0, true, false, false, { 1 }, {}, 1.0, 3.0 },
    };

    for (const auto& c : cases)
    {
        roll.resetDeletedNotes();
        roll.clearSelection();
        roll.setLoopRegion (1.0, 3.0);
        // Both preparations use note 1, and no row asks for both. Deleting empties the selection,
        // so these rows start with nothing selected.
        if (c.withDeletion)
        {
            roll.selectNote (1, false);
            roll.deleteSelectedNotes();
        }
        if (c.withSelection)
            roll.selectNote (1, false);

        EXPECT_EQ (press (c.keyCode, c.modifiers), c.consumed) << c.what;
        EXPECT_EQ (selection(), c.selectionAfter) << c.what;
        EXPECT_EQ (roll.getDeletedNotes(), c.deletedAfter) << c.what;
        EXPECT_DOUBLE_EQ (roll.getLoopStart(), c.loopStartAfter) << c.what;
        EXPECT_DOUBLE_EQ (roll.getLoopEnd(), c.loopEndAfter) << c.what;
    }
}

TEST_F (PianoRollEditingTest, clickingNotesAndKeysAuditionsThemThroughTheProcessor)
{
    // The processor is local while roll is a fixture member that outlives it, so the test has to
    // detach it with setProcessor (nullptr) before it ends.
    MelvantaAudioProcessor processor (PluginVariant::effect);
    SimulatedHost host (processor, rate, 512);
    host.run (512);
    roll.setProcessor (&processor);
    roll.setPreviewSlot (-1);

    // Runs one block and collects its note-ons on any channel. A note-on with velocity 0 means
    // note-off in MIDI, so it is left out. Each call moves the host forward, so a note-on is seen
    // once.
    const auto noteOnsOfNextBlock = [&] {
        std::vector<std::pair<int, int>> ons;   // pitch, velocity
        for (const auto e : host.run (512))
            if (e.numBytes == 3 && (e.data[0] & 0xf0) == 0x90 && e.data[2] > 0)
                ons.emplace_back (e.data[1], e.data[2]);
        return ons;
    };

    click (at (1.2, 64));
    EXPECT_EQ (roll.getPreviewedNote(), 1);
    EXPECT_EQ (noteOnsOfNextBlock(), (std::vector<std::pair<int, int>> { { 64, 100 } }));

    // A click on empty space auditions nothing.
    click (at (2.5, 62));
    EXPECT_TRUE (noteOnsOfNextBlock().empty());

    // The keys: the area starts below the toolbar and the ruler (y 46) and splits the rest of the
    // roll into the rows; the top row is the highest pitch (G4 + 3 = 70).
    const auto h = roll.getHeight();
    const auto keyRow = (h - 46) / (double) roll.getRowCount();
    struct Key
    {
        int y;
        int expectedPitch;
    };
    // The bottom row is three semitones under the lowest note, 60 - 3 = 57, just as the top one is
    // three above the highest. At y 45 the point is still one pixel above the keys.
    const Key keys[] = { { 46, 70 }, { 46 + (int) keyRow, 69 }, { h - 1, 57 }, { 45, -1 } };
    for (const auto& k : keys)
        EXPECT_EQ (roll.keyAtRollPosition ({ 10, k.y }), k.expectedPitch) << k.y;
    EXPECT_EQ (roll.keyAtRollPosition ({ 45, 100 }), -1) << "x 45 is past the keys";

    const juce::Point<float> key { 10.0f, 47.0f };
    // The keys belong to the roll itself and not to its content, so the events go to roll.
    // Releasing the button must clear the pressed key.
    roll.mouseDown (guitest::mouseEvent (roll, key, guitest::leftButton(), key));
    EXPECT_EQ (roll.getPressedKey(), 70);
    EXPECT_EQ (noteOnsOfNextBlock(), (std::vector<std::pair<int, int>> { { 70, 90 } }));
    roll.mouseUp (guitest::mouseEvent (roll, key, guitest::leftButton(), key));
    EXPECT_EQ (roll.getPressedKey(), -1);

    // Without a processor a click still selects.
    roll.setProcessor (nullptr);
    click (at (0.1, 60));
    EXPECT_EQ (selection(), (std::set<int> { 0 }));
}
