/*
 * Drives a PianoRoll with synthetic mouse and key events and checks the loop region, the chord
 * lane and the MIDI cut out of the loop. The fixture's SetUp() sizes the roll and loads a two-note
 * take; at() then turns seconds into content coordinates, and the events go straight to the
 * content component. The roll's callback bumps loopChanges, so a test can compare the resulting
 * region with the number of reports. Loop handles and chord boundaries share one snap grid of an
 * eighth of a beat.
 */
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/GenerationViewColours.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

using guitest::TestNote;

namespace
{
    constexpr double rate = 44100.0;

    /** A 4 s take at 120 BPM in a roll whose content is 600 px wide: 145 px per second. */
    class PianoRollLoopTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            writeConfig (R"({"logging": {"level": "DEBUG"}})");
            start();

            // The size comes before the take because loading fits the zoom to the viewport: 645
            // less the 45 px keyboard leaves 600, and (600 - 20) / 4 s gives 145 px per second. On
            // an unsized roll the fit would stay pending.
            roll.setSize (645, 372);
            roll.setOnLoopRegionChanged ([this] { ++loopChanges; });
            load ({ { 60, 0.0, 1.0 }, { 62, 3.0, 1.0 } });
        }

        void load (std::initializer_list<TestNote> notes)
        {
            roll.setMidiData (guitest::notesBuffer (notes, rate), rate, 4.0, 120.0);
            // Zeroed after the load so that a test counts just the reports of its own gestures.
            loopChanges = 0;
        }

        juce::Component& content() { return roll.getContent(); }
        // The x depends on the zoom at the moment of the call, so points must be taken after the
        // take is loaded. In content pixels, y = 5 lies in the ruler and y = 100 among the note
        // rows.
        juce::Point<float> at (double seconds, float y) const { return { roll.timeToX (seconds), y }; }

        // Sends the double-click callback alone, without the presses and releases that surround it
        // in a live window.
        void doubleClick (juce::Point<float> p) { content().mouseDoubleClick (guitest::mouseEvent (content(), p, guitest::leftButton(), p, 2)); }

        // Two segments that fill the 4 s take and share the boundary at 2.0 s; the root is a pitch
        // class, 0 for C and 9 for A.
        static std::vector<ChordLaneSegment> cMajorThenAMinor()
        {
            return { { "Cmaj", 0.0, 2.0, 0.8f, 0, "Major" }, { "Am", 2.0, 4.0, 0.5f, 9, "Minor" } };
        }

        PianoRoll roll;
        int loopChanges = 0;
    };
}

// At 120 BPM the grid step is 0.5 s / 8 = 0.0625 s. 1.03 is 16.48 steps, so the end lands on step
// 16, which is 1.0. Ctrl is in the table to show that it does not switch the snap off.
TEST_F (PianoRollLoopTest, loopEndDrag_snapsToTheEighthBeatUnlessShiftIsHeld)
{
    struct Case
    {
        int modifiers;
        double expectedEnd;
    };
    const Case cases[] = { { 0, 1.0 }, { juce::ModifierKeys::shiftModifier, 1.03 }, { juce::ModifierKeys::ctrlModifier, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.modifiers);
        roll.setLoopRegion (0.0, 4.0);
        loopChanges = 0;

        const auto mods = guitest::leftButton (c.modifiers);
        const auto from = at (4.0, 5.0f);
        content().mouseDown (guitest::mouseEvent (content(), from, mods, from));
        content().mouseDrag (guitest::mouseEvent (content(), at (1.03, 5.0f), mods, from));
        // The region follows the handle before the release. The unsnapped 1.03 goes from seconds
        // to float pixels and back, which is why the match is not exact.
        EXPECT_NEAR (roll.getLoopEnd(), c.expectedEnd, 1.0e-5);
        EXPECT_EQ (loopChanges, 0);   // nothing is reported while the handle moves

        content().mouseUp (guitest::mouseEvent (content(), at (1.03, 5.0f), mods, from));
        EXPECT_EQ (loopChanges, 1);
        EXPECT_NEAR (roll.getLoopEnd(), c.expectedEnd, 1.0e-5);
        EXPECT_DOUBLE_EQ (roll.getLoopStart(), 0.0);
    }
}

TEST_F (PianoRollLoopTest, loopHandleDrag_keepsAQuarterSecondBetweenTheHandles)
{
    roll.setLoopRegion (1.0, 4.0);
    guitest::dragMouse (content(), at (4.0, 5.0f), { at (1.1, 5.0f) });
    EXPECT_DOUBLE_EQ (roll.getLoopEnd(), 1.25);

    // With the end at 1.25 the latest start allowed is 1.0, where it already stands.
    guitest::dragMouse (content(), at (1.0, 5.0f), { at (3.0, 5.0f) });
    EXPECT_DOUBLE_EQ (roll.getLoopStart(), 1.0);   // the start cannot pass end − 0.25

    guitest::dragMouse (content(), at (1.0, 5.0f), { at (0.0, 5.0f) });
    EXPECT_DOUBLE_EQ (roll.getLoopStart(), 0.0);
    // The second drag counts too, although it left the region as it was; the setLoopRegion() call
    // at the top adds nothing.
    EXPECT_EQ (loopChanges, 3);
}

// A press at 2.0 s is 145 px from either handle, so it grabs the body. The start moves by dragTo -
// 2.0: 0.5 asks for -0.5 and is pinned at 0, 3.9 asks for 2.9 and is pinned at 4 - 2 = 2.0. The
// length of 2 s must survive both pins.
TEST_F (PianoRollLoopTest, loopMove_shiftsTheWholeRegionAndPinsItAtBothEnds)
{
    struct Case
    {
        double dragTo;
        double expectedStart;
    };
    const Case cases[] = { { 2.5, 1.5 }, { 0.5, 0.0 }, { 3.9, 2.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragTo);
        roll.setLoopRegion (1.0, 3.0);
        guitest::dragMouse (content(), at (2.0, 5.0f), { at (c.dragTo, 5.0f) });

        EXPECT_NEAR (roll.getLoopStart(), c.expectedStart, 1.0e-9);
        EXPECT_NEAR (roll.getLoopEnd(), c.expectedStart + 2.0, 1.0e-9);
    }
}

TEST_F (PianoRollLoopTest, ruler_rightClickAndDoubleClickResetTheLoopToTheWholeTake)
{
    roll.setLoopRegion (1.0, 2.0);
    const auto p = at (1.5, 5.0f);
    // The right button acts on the press; no release is sent.
    content().mouseDown (guitest::mouseEvent (content(), p, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), p));
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 4.0));
    EXPECT_EQ (loopChanges, 1);

    roll.setLoopRegion (1.0, 2.0);
    doubleClick (at (1.5, 5.0f));
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 4.0));
    EXPECT_EQ (loopChanges, 2);

    // Outside the region, or below the ruler, a double-click leaves the loop alone.
    roll.setLoopRegion (1.0, 2.0);
    doubleClick (at (3.0, 5.0f));
    doubleClick (at (1.5, 100.0f));
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (1.0, 2.0));
}

TEST_F (PianoRollLoopTest, mouseMove_tellsWhatTheRulerDoesThere)
{
    roll.setLoopRegion (1.0, 3.0);
    struct Case
    {
        double seconds;
        float y;
        const char* tooltip;
        juce::MouseCursor::StandardCursorType cursor;
    };
    // 0.05 s is 7.25 px at this zoom and still counts as on the handle. The second case uses y =
    // 18, so the handle's reach goes below the 14 px ruler.
    const Case cases[] = {
        { 1.05, 5.0f, "Drag to set loop start point", juce::MouseCursor::LeftRightResizeCursor },
        { 2.95, 18.0f, "Drag to set loop end point", juce::MouseCursor::LeftRightResizeCursor },
        { 2.0, 5.0f, "Drag to move entire loop region.\nDouble-click to fit loop to all notes.\nRight-click to clear loop region.",
          juce::MouseCursor::DraggingHandCursor },
        { 3.5, 5.0f, "", juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        const auto p = at (c.seconds, c.y);
        content().mouseMove (guitest::mouseEvent (content(), p, {}, p));
        EXPECT_EQ (roll.getContent().getTooltip(), c.tooltip);
        EXPECT_TRUE (content().getMouseCursor() == juce::MouseCursor (c.cursor));
    }

    content().mouseExit (guitest::mouseEvent (content(), {}, {}, {}));
    EXPECT_TRUE (roll.getContent().getTooltip().isEmpty());
}

TEST_F (PianoRollLoopTest, keyPressed_shiftAndAltArrowsNudgeTheHandlesByABeat)
{
    struct Case
    {
        int key;
        int modifiers;
        double start, end;
    };
    const Case cases[] = {
        { juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 1.5, 3.0 },
        { juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0.5, 3.0 },
        { juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, 1.0, 2.5 },
        { juce::KeyPress::rightKey, juce::ModifierKeys::altModifier, 1.0, 3.5 },
    };

    for (const auto& c : cases)
    {
        roll.setLoopRegion (1.0, 3.0);
        EXPECT_TRUE (content().keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0)));
        EXPECT_EQ (roll.getLoopRegion(), std::make_pair (c.start, c.end));
    }
    // One report for each of the four key presses.
    EXPECT_EQ (loopChanges, 4);

    // The region stays inside the take and keeps its quarter second.
    roll.setLoopRegion (0.2, 3.9);
    // The first argument picks the handle, true for the start, and the second is in beats: 0.2 -
    // 0.5 is pinned at 0, and 3.9 + 0.5 at 4.
    roll.nudgeLoopHandle (true, -1.0);
    roll.nudgeLoopHandle (false, 1.0);
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 4.0));
    roll.setLoopRegion (1.0, 1.3);
    // 1.3 - 0.5 = 0.8 would pass the start, so the end stops a quarter second after it.
    roll.nudgeLoopHandle (false, -1.0);
    EXPECT_DOUBLE_EQ (roll.getLoopEnd(), 1.25);

    // A bare arrow is not consumed, which leaves it to the parent components.
    EXPECT_FALSE (content().keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
}

// A note belongs to the region by its start alone. Positions are then counted from the loop start:
// 64 at 2.75 s lands at 1.75 s, and its end at 3.25 s is cut to 2.0 s, the region's length.
TEST_F (PianoRollLoopTest, getLoopRegionMidi_takesNotesStartingInsideRebasedAndClipped)
{
    // The fields run pitch, start and length in seconds, velocity, channel. 72 starts 0.05 ms
    // before the region, about 2 samples, which would go negative without the clamp to 0.
    load ({ { 48, 0.5, 1.0 },          // starts before the region: left out
            { 60, 1.0, 0.5, 90, 3 },   // starts exactly at the loop start: sample 0
            { 64, 2.75, 0.5 },         // runs past the loop end: clipped there
            { 67, 3.0, 0.5 },          // starts exactly at the loop end: left out
            { 72, 0.99995, 0.2 } });   // within the start tolerance: sample 0, never negative
    roll.setLoopRegion (1.0, 3.0);

    struct Event
    {
        bool on;
        int pitch;
        int sample;
        int channel;
    };
    std::vector<Event> events;
    for (const auto m : roll.getLoopRegionMidi())
    {
        const auto msg = m.getMessage();
        events.push_back ({ msg.isNoteOn(), msg.getNoteNumber(), m.samplePosition, msg.getChannel() });
        if (msg.isNoteOn() && msg.getNoteNumber() == 60)
        {
            // Checked here because Event does not carry the velocity.
            EXPECT_EQ (msg.getVelocity(), 90);
        }
    }

    const auto find = [&] (bool on, int pitch) {
        for (const auto& e : events)
            if (e.on == on && e.pitch == pitch)
                return e;
        // Rebased positions begin at 0, so -999 can only mean that no such event came out.
        return Event { on, pitch, -999, 0 };
    };

    // 60, 64 and 72 remain, with an on and an off each. The exact count also rules out duplicates,
    // which find() would hide because it returns the first match.
    ASSERT_EQ (events.size(), 6u);
    EXPECT_EQ (find (true, 60).sample, 0);
    EXPECT_EQ (find (true, 60).channel, 3);
    EXPECT_EQ (find (false, 60).sample, 22050);
    EXPECT_EQ (find (true, 64).sample, (int) (1.75 * rate));
    EXPECT_EQ (find (false, 64).sample, (int) (2.0 * rate));
    EXPECT_EQ (find (true, 72).sample, 0);
    EXPECT_EQ (find (true, 67).sample, -999);
    EXPECT_EQ (find (true, 48).sample, -999);
}

TEST_F (PianoRollLoopTest, snapToGrid_followsTheHostTempoInEighthBeats)
{
    EXPECT_DOUBLE_EQ (roll.snapToGrid (1.03, true), 1.0);
    EXPECT_DOUBLE_EQ (roll.snapToGrid (1.04, true), 1.0625);
    EXPECT_DOUBLE_EQ (roll.snapToGrid (1.03, false), 1.03);
}

//==============================================================================
// Chord lane

TEST_F (PianoRollLoopTest, chordQualitySuffix_namesChordsAsTheLaneShowsThem)
{
    struct Case
    {
        int root;
        const char* quality;
        const char* name;
    };
    // Root 13 wraps round the octave to 13 - 12 = 1 and is named C#.
    const Case cases[] = { { 0, "Major", "Cmaj" }, { 9, "Minor", "Am" }, { 0, "5", "C5" }, { 7, "Dom7", "G7" }, { 11, "HalfDim7", "Bm7b5" }, { 13, "MinMaj7", "C#mM7" }, { 2, "Min11", "Dm11" } };

    for (const auto& c : cases)
        EXPECT_EQ (makeChordLaneName (c.root, c.quality), c.name);
}

// 60, 64, 67 are C, E, G and 57, 60, 64 are A, C, E. Loading puts the loop over the whole take, so
// both halves are analysed.
TEST_F (PianoRollLoopTest, detectChordSegments_namesBlockChordsOfTheLoopRegion)
{
    load ({ { 60, 0.0, 2.0 }, { 64, 0.0, 2.0 }, { 67, 0.0, 2.0 }, { 57, 2.0, 2.0 }, { 60, 2.0, 2.0 }, { 64, 2.0, 2.0 } });
    roll.detectChordSegments();

    const auto& lane = roll.getChordSegments();
    ASSERT_EQ (lane.size(), 2u);
    EXPECT_EQ (lane[0].displayName, "Cmaj");
    EXPECT_EQ (lane[0].root, 0);
    EXPECT_EQ (lane[0].quality, "Major");
    EXPECT_EQ (lane[1].displayName, "Am");
    EXPECT_EQ (lane[1].root, 9);
    EXPECT_NEAR (lane[0].startSeconds, 0.0, 1.0e-9);
    // The inner boundary is allowed 0.05 s, while the outer ends must match the region.
    EXPECT_NEAR (lane[1].startSeconds, 2.0, 0.05);
    EXPECT_NEAR (lane[1].endSeconds, 4.0, 1.0e-9);
    EXPECT_TRUE (roll.areChordsShown());
    EXPECT_TRUE (roll.getChordsButton().isVisible());

    // From a loop region that starts later the lane keeps the take's time.
    roll.setLoopRegion (2.0, 4.0);
    // Only the Am notes start inside [2, 4]. A result measured from the loop start would read 0.0
    // here.
    roll.detectChordSegments();
    ASSERT_EQ (roll.getChordSegments().size(), 1u);
    EXPECT_EQ (roll.getChordSegments().front().displayName, "Am");
    EXPECT_NEAR (roll.getChordSegments().front().startSeconds, 2.0, 1.0e-9);
    EXPECT_NEAR (roll.getChordSegments().front().endSeconds, 4.0, 1.0e-9);
}

TEST_F (PianoRollLoopTest, detectChordSegments_clearsTheLaneForAMelodyAndSaysWhy)
{
    // Filled before the load, so that the detection has something to clear.
    roll.setChordSegments (cMajorThenAMinor());
    load ({ { 60, 0.0, 0.5 }, { 62, 0.5, 0.5 }, { 64, 1.0, 0.5 }, { 65, 1.5, 0.5 } });
    ASSERT_TRUE (roll.hasChordSegments());   // a new take leaves the lane to its owner

    roll.detectChordSegments();
    EXPECT_FALSE (roll.hasChordSegments());
    EXPECT_FALSE (roll.areChordsShown());
    EXPECT_TRUE (readLog().contains ("detectChordSegments: not a chord progression (4 events)"));

    // No note starts in this region, and the lane must stay empty for that as well.
    roll.setLoopRegion (3.0, 3.9);
    roll.detectChordSegments();
    EXPECT_FALSE (roll.hasChordSegments());
}

// y = 100 falls in an empty row: the range 57 to 65 gives 9 rows of about 36 px under the ruler,
// so it hits row 2, pitch 63, while the notes are 60 and 62.
TEST_F (PianoRollLoopTest, chordLane_doubleClickMergesAtABoundaryAndSplitsInsideAChord)
{
    roll.setChordSegments (cMajorThenAMinor());

    doubleClick (at (0.1, 100.0f));   // 0.1 s after the start: too close to split
    ASSERT_EQ (roll.getChordSegments().size(), 2u);

    doubleClick (at (1.0, 100.0f));
    ASSERT_EQ (roll.getChordSegments().size(), 3u);
    EXPECT_EQ (roll.getChordSegments()[1].displayName, "Cmaj");
    EXPECT_DOUBLE_EQ (roll.getChordSegments()[0].endSeconds, 1.0);
    EXPECT_DOUBLE_EQ (roll.getChordSegments()[1].startSeconds, 1.0);
    EXPECT_TRUE (readLog().contains ("Chord split: Cmaj[0.0-1.0s] | Cmaj[1.0-2.0s]"));

    doubleClick (at (2.0, 100.0f));   // the boundary Cmaj | Am: merged under the left name
    // Cmaj [1, 2] has absorbed Am [2, 4] and is now Cmaj [1, 4]; the first segment is untouched.
    ASSERT_EQ (roll.getChordSegments().size(), 2u);
    EXPECT_EQ (roll.getChordSegments()[1].displayName, "Cmaj");
    EXPECT_DOUBLE_EQ (roll.getChordSegments()[1].endSeconds, 4.0);
    EXPECT_EQ (loopChanges, 0);
}

TEST_F (PianoRollLoopTest, chordBoundaryDrag_snapsAndStaysAFifthOfASecondFromTheOuterEnds)
{
    struct Case
    {
        double dragTo;
        double expected;
    };
    // 3.95 snaps to 3.9375, still beyond 4.0 - 0.2, so it ends at 3.8; 0.05 is raised to 0.2 in
    // the same way.
    const Case cases[] = { { 1.03, 1.0 }, { 3.95, 3.8 }, { 0.05, 0.2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragTo);
        // Set anew in each pass, because the last drag moved the boundary away from 2.0, where the
        // next one grabs it.
        roll.setChordSegments (cMajorThenAMinor());
        guitest::dragMouse (content(), at (2.0, 100.0f), { at (c.dragTo, 100.0f) });

        EXPECT_NEAR (roll.getChordSegments()[0].endSeconds, c.expected, 1.0e-9);
        EXPECT_NEAR (roll.getChordSegments()[1].startSeconds, c.expected, 1.0e-9);
        EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 4.0));
    }

    // This line comes from the first case, 1.03 snapped to 1.0.
    EXPECT_TRUE (readLog().contains ("Chord boundary moved: Cmaj[0.0-1.0s] | Am[1.0-4.0s]"));
    EXPECT_EQ (loopChanges, 0);
}

TEST_F (PianoRollLoopTest, chordsButton_asksForDetectionWhileTheLaneIsEmptyElseTogglesIt)
{
    int requests = 0;
    roll.onChordDetectRequested = [&] { ++requests; };

    // With no segments to show, the roll asks its owner through the callback.
    roll.getChordsButton().onClick();
    EXPECT_EQ (requests, 1);

    roll.setChordSegments (cMajorThenAMinor());
    roll.getChordsButton().onClick();
    EXPECT_FALSE (roll.areChordsShown());
    roll.getChordsButton().onClick();
    EXPECT_TRUE (roll.areChordsShown());
    // A double-click asks for a new detection even though the lane is filled.
    roll.getChordsButton().onDoubleClick();
    EXPECT_EQ (requests, 2);
}

// The sampled times lie between the beat lines, which come every 0.5 s, so no grid line mixes into
// the colours. 3.3 s is still inside Am, which runs to 3.4, but past the loop end at 3.2, so bare
// ground must show.
TEST_F (PianoRollLoopTest, paint_chordLaneEndsAtTheLoopEnd)
{
    roll.setChordSegments ({ { "Cmaj", 0.0, 2.0, 0.8f, 0, "Major" },
                             { "Am", 2.0, 3.4, 0.5f, 9, "Minor" },
                             { "G", 3.4, 4.0, 0.5f, 7, "Major" } });
    roll.setLoopRegion (0.0, 3.2);
    const auto image = guitest::paintToImage (content());
    const int y = 40;   // the empty top row

    const auto ground = juce::Colour (GenerationViewColours::ground);
    // The lane colour at alpha 0x1f, about 12 %, over the ground. The index is the segment's place
    // in the lane, not its root: Am has root 9 and takes colour 1.
    const auto tint = [&] (int index) { return ground.overlaidWith (juce::Colour (GenerationViewColours::chordColours[index]).withAlpha ((juce::uint8) 0x1f)); };

    EXPECT_TRUE (guitest::isNear (image.getPixelAt ((int) roll.timeToX (0.8), y), tint (0)));
    EXPECT_TRUE (guitest::isNear (image.getPixelAt ((int) roll.timeToX (2.2), y), tint (1)));
    EXPECT_TRUE (guitest::isNear (image.getPixelAt ((int) roll.timeToX (3.3), y), ground));
    EXPECT_TRUE (guitest::isNear (image.getPixelAt ((int) roll.timeToX (3.8), y), ground));
}
