/*
 * Checks what a PianoRoll computes and paints: pitch range, note pairing, zoom, folding, toolbar,
 * grid, playhead and the live recording view. The first fixture feeds MIDI through setMidiData()
 * and then reads getters or samples pixels of an off-screen image. The second adds a processor,
 * writes an engine's position directly and calls timerCallback() by hand, so the tests need no
 * running audio or timer. Both start from one roll size, and the pixel numbers follow from it: a
 * 45 px keyboard, a 32 px toolbar, a 14 px ruler and a 20 px margin after the take.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/GenerationViewColours.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

using guitest::TestNote;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int rollWidth = 645, rollHeight = 372;   // a 600 × 340 content, 326 px of note rows

    class PianoRollViewTest : public ::testing::Test
    {
    protected:
        // The size is set before any take is loaded, so load() can fit the zoom at once.
        void SetUp() override { roll.setSize (rollWidth, rollHeight); }

        void load (std::initializer_list<TestNote> notes, double lengthSeconds, double bpm = 120.0)
        {
            roll.setMidiData (guitest::notesBuffer (notes, rate), rate, lengthSeconds, bpm);
        }

        juce::Image paintContent() { return guitest::paintToImage (roll.getContent()); }

        /** Content y at the vertical centre of a pitch's row. */
        int rowCentreY (int pitch) const
        {
            // The pitch must be on show: getRowForPitch() gives -1 for one that is not, and the
            // result would lie above the first row. With pitch 60 alone it is row 3 of 7 rows of
            // 46.57 px, so 14 + 3.5 * 46.57 = 177.
            const auto row = roll.getRowForPitch (pitch);
            return (int) (PianoRoll::rulerHeight + (row + 0.5f) * roll.getRowHeight());
        }

        PianoRoll roll;
    };
}

// The margin of three stops at the ends of the MIDI range, so 0 and 127 stay as they are, while 40
// and 52 become 37 and 55, which makes 19 rows.
TEST_F (PianoRollViewTest, setMidiData_pitchRangeIsTheNotesRangeWidenedByThree)
{
    struct Case
    {
        std::vector<int> pitches;
        int lowest, highest;
    };
    const Case cases[] = { { { 60 }, 57, 63 }, { { 0, 127 }, 0, 127 }, { { 40, 52 }, 37, 55 } };

    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        for (auto pitch : c.pitches)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, pitch), 44100);
        }
        roll.setMidiData (midi, rate, 2.0, 120.0);

        EXPECT_EQ (roll.getLowestPitch(), c.lowest);
        EXPECT_EQ (roll.getHighestPitch(), c.highest);
        EXPECT_EQ (roll.getRowCount(), c.highest - c.lowest + 1);
    }
}

TEST_F (PianoRollViewTest, paint_oneNoteAtSixtyFillsTheFourthOfSevenRows)
{
    load ({ { 60, 0.5, 1.0 } }, 2.0);
    ASSERT_EQ (roll.getRowCount(), 7);

    const auto image = paintContent();
    // The note runs from 0.5 to 1.5 s, so this x is its middle; 1.7 s, sampled further down, lies
    // after its end.
    const auto noteX = (int) roll.timeToX (1.0);

    EXPECT_TRUE (guitest::isBluish (image.getPixelAt (noteX, rowCentreY (60))));
    for (auto other : { 63, 61, 59, 57 })
        EXPECT_FALSE (guitest::isBluish (image.getPixelAt (noteX, rowCentreY (other)))) << other;
    EXPECT_FALSE (guitest::isBluish (image.getPixelAt ((int) roll.timeToX (1.7), rowCentreY (60))));

    // The keyboard beside it: D (white) and C# (black) of the same rows.
    const auto keys = guitest::paintToImage (roll);
    // The image of the whole roll includes the toolbar, so a content y moves down by its height. x
    // = 42 is close to the keyboard's right edge at 45, x = 3 to its left edge.
    const auto keyY = [&] (int pitch) { return PianoRoll::toolbarHeight + rowCentreY (pitch) - 6; };
    EXPECT_EQ (guitest::argbAt (keys, 42, keyY (62)), GenerationViewColours::whiteKey);
    EXPECT_LT (keys.getPixelAt (3, keyY (61)).getBrightness(), 0.1f);
}

TEST_F (PianoRollViewTest, setMidiData_emptyTakeShowsTheIdleTipAndNoChordsButton)
{
    // A zero length and a zero tempo are replaced by defaults: the loop covers 4 s and the tempo
    // reads 120.
    roll.setMidiData ({}, rate, 0.0, 0.0);

    EXPECT_EQ (roll.getLowestPitch(), 48);
    EXPECT_EQ (roll.getHighestPitch(), 84);
    EXPECT_FALSE (roll.getChordsButton().isVisible());
    EXPECT_EQ (roll.getBpm(), 120.0);
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 4.0));
    EXPECT_TRUE (PianoRoll::getIdleTips().contains (roll.getIdleTip()));
    EXPECT_EQ (PianoRoll::getIdleTips().size(), 42);

    // Some pixels of the tip's box carry the tip's text colour over the ground.
    const auto image = paintContent();
    // The tip may be any from the list, so the test counts bright pixels instead of looking at
    // fixed places. The borders of 40 and 20 px keep the ruler out of the count.
    int tipPixels = 0;
    for (int y = 20; y < image.getHeight() - 20; ++y)
        for (int x = 40; x < image.getWidth() - 40; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                ++tipPixels;
    EXPECT_GT (tipPixels, 20);

    load ({ { 60, 0.0, 1.0 } }, 2.0);
    const auto withNotes = paintContent();
    // At 290 px per second x = 300 is about 1.03 s, just right of the note's end, and y = 100 is
    // in another row. The pixel therefore tests that the tip is gone, not the note.
    EXPECT_LT (withNotes.getPixelAt (300, 100).getBrightness(), 0.2f);
}

// The two notes of pitch 60 start at 0 and 0.5 s and end at 1 and 2 s. First in, first out gives
// lengths of 1.0 and 1.5 s; last in, first out would give 2.0 and 0.5 s.
TEST_F (PianoRollViewTest, rebuildNotes_pairsFirstInFirstOutAndGivesHangingNotesAQuarterSecond)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 70), 22050);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 44100);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 88200);
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 80), 44100);   // never released
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), 66150);   // zero length: dropped
    // Added after the note-on at the same sample. A MidiBuffer keeps that order, so the two form a
    // pair of zero length and not a stray release before a hanging note.
    midi.addEvent (juce::MidiMessage::noteOff (1, 67), 66150);
    midi.addEvent (juce::MidiMessage::noteOff (3, 50), 70000);   // stray: ignored
    roll.setMidiData (midi, rate, 0.0, 120.0);

    const auto& notes = roll.getNotes();
    ASSERT_EQ (notes.size(), 3);
    EXPECT_DOUBLE_EQ (notes[0].startSeconds, 0.0);
    EXPECT_DOUBLE_EQ (notes[0].durationSeconds, 1.0);
    EXPECT_EQ (notes[0].velocity, 90);
    EXPECT_DOUBLE_EQ (notes[1].startSeconds, 0.5);
    EXPECT_DOUBLE_EQ (notes[1].durationSeconds, 1.5);
    EXPECT_EQ (notes[2].pitch, 64);
    EXPECT_EQ (notes[2].channel, 2);
    // The note starts at 1.0 s and the take runs on to 2.0 s, yet it gets the fixed quarter second
    // and not the rest of the take. The live view treats a held note differently, as the recording
    // test at the end shows.
    EXPECT_DOUBLE_EQ (notes[2].durationSeconds, 0.25);

    // Unknown length: the last event's position stands, and the loop covers it.
    EXPECT_DOUBLE_EQ (roll.getLengthSeconds(), 2.0);
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 2.0));
}

TEST_F (PianoRollViewTest, zoomIn_growsByHalfUpToTwoHundredAndStays)
{
    // The zoom of a roll that has not been given a take yet.
    EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), 50.0);

    // 168.75 * 1.5 = 253.125 is cut to 200, and one more click changes nothing.
    for (const auto expected : { 75.0, 112.5, 168.75, 200.0, 200.0 })
    {
        roll.getZoomInButton().onClick();
        EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), expected);
    }

    EXPECT_TRUE (roll.getViewport().isHorizontalScrollBarShown());
    EXPECT_FALSE (roll.getViewport().isVerticalScrollBarShown());
}

TEST_F (PianoRollViewTest, zoomOut_stopsAtTheFitAndHidesTheScrollBarThere)
{
    load ({ { 60, 0.0, 1.0 } }, 10.0);
    // The take gets the content width less the margin: 580 px over 10 s is 58 px per second.
    const auto fit = (600.0 - 20.0) / 10.0;
    ASSERT_DOUBLE_EQ (roll.getPixelsPerSecond(), fit);
    EXPECT_EQ (roll.getContent().getWidth(), 600);

    roll.zoomIn();
    roll.zoomIn();
    EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), fit * 2.25);
    // 130.5 px per second over 10 s is 1305 px, plus the margin 1325, so the content is wider than
    // its 600 px viewport.
    EXPECT_EQ (roll.getContent().getWidth(), (int) (10.0 * fit * 2.25) + 20);

    // A step out divides by the same 1.5, so steps in and out cancel each other.
    roll.getZoomOutButton().onClick();
    EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), fit * 1.5);
    EXPECT_TRUE (roll.getViewport().isHorizontalScrollBarShown());

    roll.zoomOut();
    EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), fit);
    EXPECT_FALSE (roll.getViewport().isHorizontalScrollBarShown());

    // The fit is the lower limit for this take, so a further step out must leave the zoom alone.
    roll.zoomOut();
    EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), fit);
}

TEST_F (PianoRollViewTest, zoomToFit_waitsUntilTheViewportIsWiderThanTwentyPixels)
{
    // A separate roll, because the fixture's own already has a size.
    PianoRoll unsized;
    unsized.setMidiData (guitest::notesBuffer ({ { 60, 0.0, 1.0 } }), rate, 4.0, 120.0);
    // With no width to fit into, the request is remembered and the zoom keeps its starting value.
    EXPECT_TRUE (unsized.isFitPending());
    EXPECT_DOUBLE_EQ (unsized.getPixelsPerSecond(), 50.0);

    // 20 px is just the margin, which leaves nothing for the take itself.
    unsized.setSize (45 + 20, 200);   // a 20 px viewport is still too narrow
    EXPECT_TRUE (unsized.isFitPending());

    // The resize alone carries out the waiting fit; the take is not loaded again.
    unsized.setSize (rollWidth, 200);
    EXPECT_FALSE (unsized.isFitPending());
    EXPECT_DOUBLE_EQ (unsized.getPixelsPerSecond(), 580.0 / 4.0);
}

TEST_F (PianoRollViewTest, toggleFold_showsOnlyThePitchesOfTheTakeHighestOnTop)
{
    roll.setSize (rollWidth, 46 + 3 * 100);   // three rows of exactly 100 px
    load ({ { 60, 0.0, 1.0 }, { 64, 1.0, 1.0 }, { 67, 2.0, 1.0 } }, 3.0);
    roll.getFoldButton().onClick();

    EXPECT_TRUE (roll.isFolded());
    EXPECT_EQ (roll.getFoldButton().getButtonText(), "Unfd");
    EXPECT_EQ (roll.getRowCount(), 3);
    EXPECT_EQ (roll.getRowForPitch (67), 0);
    EXPECT_EQ (roll.getRowForPitch (64), 1);
    EXPECT_EQ (roll.getRowForPitch (60), 2);
    // 62 lies between the take's pitches but is not played, so it has no row while folded.
    EXPECT_EQ (roll.getRowForPitch (62), -1);

    // Each note fills its third of the content; the compact keyboard has three rows.
    const auto image = paintContent();
    const auto third = 100;
    // 67 sounds from 2 to 3 s in the top row and 60 from 0 to 1 s in the bottom one. The centre of
    // the bottom row is 14 + 100 * 5 / 2 = 264.
    EXPECT_TRUE (guitest::isBluish (image.getPixelAt ((int) roll.timeToX (2.5), PianoRoll::rulerHeight + third / 2)));
    EXPECT_TRUE (guitest::isBluish (image.getPixelAt ((int) roll.timeToX (0.5), PianoRoll::rulerHeight + third * 5 / 2)));
    EXPECT_FALSE (guitest::isBluish (image.getPixelAt ((int) roll.timeToX (0.5), PianoRoll::rulerHeight + third / 2)));

    const auto keys = guitest::paintToImage (roll);
    // 60, 64 and 67 are all white keys, so each of the three rows has to show the white colour.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ (guitest::argbAt (keys, 3, 46 + third * row + 3), GenerationViewColours::whiteKey) << row;
    EXPECT_EQ (guitest::argbAt (keys, 3, 46 + third), GenerationViewColours::ground);   // the line atop row 1

    roll.toggleFold();
    EXPECT_EQ (roll.getFoldButton().getButtonText(), "Fold");
    // Unfolded, the range is again 60 - 3 to 67 + 3, which is 14 rows.
    EXPECT_EQ (roll.getRowCount(), 70 - 57 + 1);
}

// Buttons stand 4 px apart and a hidden one takes no room: 4 + 41 + 4 = 49, 49 + 32 + 4 = 85, 85 +
// 28 + 4 = 117, and the next free place is 149. The zoom buttons are placed from the right edge
// instead.
TEST_F (PianoRollViewTest, resized_placesTheVisibleToolbarButtonsLeftToRight)
{
    EXPECT_EQ (roll.getFoldButton().getBounds(), juce::Rectangle<int> (4, 4, 41, 24));
    EXPECT_EQ (roll.getDragHandle().getBounds(), juce::Rectangle<int> (49, 4, 32, 24));
    EXPECT_EQ (roll.getLoadButton().getBounds(), juce::Rectangle<int> (85, 4, 28, 24));
    EXPECT_EQ (roll.getHistoryButton().getBounds(), juce::Rectangle<int> (117, 4, 28, 24));
    EXPECT_FALSE (roll.getChordsButton().isVisible());
    EXPECT_FALSE (roll.getResetButton().isVisible());
    EXPECT_FALSE (roll.getUndoButton().isVisible());
    EXPECT_EQ (roll.getZoomInButton().getBounds(), juce::Rectangle<int> (rollWidth - 28, 4, 24, 24));
    EXPECT_EQ (roll.getZoomOutButton().getBounds(), juce::Rectangle<int> (rollWidth - 56, 4, 24, 24));
    EXPECT_EQ (roll.getViewport().getBounds(), juce::Rectangle<int> (45, 32, rollWidth - 45, rollHeight - 32));
    EXPECT_EQ (roll.getContent().getHeight(), rollHeight - 32);

    // Every tool button has its white icon.
    for (auto* button : { &roll.getLoadButton(), &roll.getResetButton(), &roll.getUndoButton(),
                          &roll.getHistoryButton(), &roll.getChordsButton() })
    {
        const auto& icon = button->getIconImage();
        ASSERT_TRUE (icon.isValid());
        // Only nearly opaque pixels count as the shape, so soft edges do not spoil the test for
        // white. The shape must cover more than a twentieth of the icon, which catches an image
        // that is valid but blank.
        int shapePixels = 0, whiteShapePixels = 0;
        for (int y = 0; y < icon.getHeight(); ++y)
            for (int x = 0; x < icon.getWidth(); ++x)
                if (const auto c = icon.getPixelAt (x, y); c.getAlpha() > 200)
                {
                    ++shapePixels;
                    whiteShapePixels += c.getBrightness() > 0.95f ? 1 : 0;
                }
        EXPECT_GT (shapePixels, icon.getWidth() * icon.getHeight() / 20) << button->getTooltip();
        EXPECT_EQ (whiteShapePixels, shapePixels) << button->getTooltip();
    }

    // The History button reports a press to its owner at once.
    int historyPresses = 0;
    roll.setHistoryButtonCallback ([&] { ++historyPresses; });
    auto& history = roll.getHistoryButton();
    // No release follows, so the callback has to come from the press itself.
    history.mouseDown (guitest::mouseEvent (history, { 10.0f, 10.0f }, guitest::leftButton(), { 10.0f, 10.0f }));
    EXPECT_EQ (historyPresses, 1);

    load ({ { 60, 0.0, 1.0 } }, 2.0);
    ASSERT_TRUE (roll.getChordsButton().isVisible());
    EXPECT_EQ (roll.getChordsButton().getX(), 149);

    // A generation roll: no Load or History, so the chords button moves up to their place.
    roll.setShowLoadHistory (false);
    EXPECT_FALSE (roll.getLoadButton().isVisible());
    EXPECT_FALSE (roll.getHistoryButton().isVisible());
    EXPECT_EQ (roll.getChordsButton().getX(), 85);

    // Band generations turn the lane off: the button stays hidden for their takes.
    roll.chordLaneEnabled = false;
    // The same take brought the button up earlier in this test; with the flag cleared before the
    // load it must not come back.
    load ({ { 60, 0.0, 1.0 } }, 2.0);
    EXPECT_FALSE (roll.getChordsButton().isVisible());
}

TEST_F (PianoRollViewTest, paint_gridDrawsBarLinesAndBeatLinesWhenBarsAreWide)
{
    // The note ends at 0.25 s, left of every x sampled below. With beats of 0.5 s, 4.0 s is a bar
    // line, 4.5 s a beat line, and 4.25 s lies between two beats.
    load ({ { 84, 0.0, 0.25 } }, 10.0);   // 58 px/s: a 2 s bar is 116 px wide
    const auto image = paintContent();
    const int y = 200;   // an empty row

    EXPECT_TRUE (guitest::isNear (image.getPixelAt ((int) roll.timeToX (4.0), y), juce::Colour (GenerationViewColours::barLine)));
    EXPECT_EQ (guitest::argbAt (image, (int) roll.timeToX (4.5), y), GenerationViewColours::beatLine);
    EXPECT_EQ (guitest::argbAt (image, (int) roll.timeToX (4.25), y), GenerationViewColours::ground);

    // Bars 30 px wide: every bar a line, labels every second bar, no beat lines.
    load ({ { 84, 0.0, 0.25 } }, 10.0, 480.0);
    roll.setLoopRegion (0.0, 0.25);   // keeps the loop's ruler tint off the labels
    const auto narrow = paintContent();
    // At 480 BPM a beat is 0.125 s and a bar 0.5 s, so a bar begins at 1.5 s, and 1.625 s is its
    // second beat, which gets no line at this width.
    EXPECT_TRUE (guitest::isNear (narrow.getPixelAt ((int) roll.timeToX (1.5), y), juce::Colour (GenerationViewColours::barLine)));
    EXPECT_EQ (guitest::argbAt (narrow, (int) roll.timeToX (1.625), y), GenerationViewColours::ground);
    // Sampled inside the ruler, 5 px right of the bar line: the bar at 1.0 s carries a label and
    // its neighbour at 1.5 s does not.
    EXPECT_EQ (guitest::argbAt (narrow, (int) roll.timeToX (1.0) + 5, 6), GenerationViewColours::barLabelGround);
    EXPECT_NE (guitest::argbAt (narrow, (int) roll.timeToX (1.5) + 5, 6), GenerationViewColours::barLabelGround);
}

TEST_F (PianoRollViewTest, paint_transcribingVeilCoversTheNotesToo)
{
    load ({ { 60, 0.0, 2.0 } }, 2.0);
    // The whole roll is painted here, so content coordinates shift by the keyboard and the
    // toolbar. 0.3 s gives x = 132, well left of the centre box where orange pixels are counted,
    // so the brightness there shows the veil alone.
    const auto noteCentre = juce::Point<int> (45 + (int) roll.timeToX (0.3), 32 + rowCentreY (60));
    const auto before = guitest::paintToImage (roll).getPixelAt (noteCentre.x, noteCentre.y);

    roll.setTranscribing (true);
    const auto image = guitest::paintToImage (roll);
    const auto after = image.getPixelAt (noteCentre.x, noteCentre.y);
    EXPECT_LT (after.getBrightness(), before.getBrightness() * 0.6f);

    int orangePixels = 0;
    for (int y = rollHeight / 2 - 12; y < rollHeight / 2 + 12; ++y)
        for (int x = rollWidth / 2 - 100; x < rollWidth / 2 + 100; ++x)
            if (guitest::isOrangeish (image.getPixelAt (x, y)))
                ++orangePixels;
    EXPECT_GT (orangePixels, 30);

    roll.setTranscribing (false);
    // The pixel must match exactly, so switching the veil off restores the earlier picture.
    EXPECT_EQ (guitest::paintToImage (roll).getPixelAt (noteCentre.x, noteCentre.y), before);
}

//==============================================================================
// With a processor

namespace
{
    // Rolls attached to a real processor, whose engines supply the playhead position and whose
    // host tempo sets the length of the live view.
    class PianoRollPlaybackTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            writeConfig (R"({"logging": {"level": "DEBUG"}})");
            start();
            processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
            roll.setSize (rollWidth, rollHeight);
            roll.setProcessor (processor.get());
            roll.setMidiData (guitest::notesBuffer ({ { 60, 0.0, 1.0 }, { 64, 2.0, 1.0 } }), rate, 4.0, 120.0);
        }

        void TearDown() override
        {
            // The roll is a member and lives until the fixture is destroyed, so it must let go of
            // the processor before reset() destroys it.
            roll.setProcessor (nullptr);
            processor.reset();
            SettingsFixture::TearDown();
        }

        /** Starts an engine on a 4 s clip and puts it at a position. */
        static void playAt (MidiPlaybackEngine& engine, double seconds, bool loopRegion = false)
        {
            const auto clip = guitest::notesBuffer ({ { 60, 0.0, 1.0 }, { 62, 3.0, 1.0 } });
            engine.setSampleRate (rate);
            if (loopRegion)
                engine.playWithLoopRegion (clip, 1.0, 3.0, 120.0, 120.0);
            else
                engine.play (clip, 120.0, 120.0);
            // Written last, so that this is the position that stands after the engine has started.
            // It is in samples: 1.0 s is 44100.
            engine.positionSamples.store ((juce::int64) (seconds * rate));
        }

        /** The content x where the drawn playhead's white core line is, or -1. */
        int findPlayheadX()
        {
            // Scans one line of pixels from the left and returns the first that is close to white
            // in all three channels. With notes at 60 and 64 the top row is pitch 67, and y = 14 +
            // 20 = 34 lies in it.
            const auto image = guitest::paintToImage (roll.getContent());
            const int y = PianoRoll::rulerHeight + 20;   // an empty row, away from notes
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235)
                    return x;
            }
            return -1;
        }

        std::unique_ptr<MelvantaAudioProcessor> processor;
        PianoRoll roll;
    };
}

TEST_F (PianoRollPlaybackTest, timerCallback_inputRollFollowsTheInputEngineUntilItStops)
{
    auto& engine = processor->getRecMidiEngine();
    playAt (engine, 1.0);

    roll.timerCallback();
    EXPECT_FLOAT_EQ (roll.getPlayhead(), engine.getProgress (5));
    EXPECT_GT (roll.getPlayhead(), 0.0f);
    // The fitted take is 580 px wide, so the playhead's fraction times 580 is the expected x. The
    // 2 px leave room for rounding.
    EXPECT_NEAR (findPlayheadX(), roll.getPlayhead() * 580.0f, 2.0);

    engine.stop();
    // The roll learns of the stop on a timer call; -1 then stands for no playhead, and nothing may
    // be painted.
    roll.timerCallback();
    EXPECT_EQ (roll.getPlayhead(), -1.0f);
    EXPECT_EQ (findPlayheadX(), -1);
}

TEST_F (PianoRollPlaybackTest, paintPlayhead_placesLoopedPlaybackAfterTheLoopStart)
{
    struct Case
    {
        bool generationRoll;
        double engineSeconds;
        double expectedFraction;
    };
    const Case cases[] = {
        // The input engine plays the region [1, 3]: 0.5 s into it is 1.5 s of the take.
        { false, 0.5, 1.5 / 4.0 },
        // A generation roll with the loop [1, 3]: 5 s of playback is 1 s into the second pass.
        { true, 5.0, 2.0 / 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.generationRoll);
        roll.isGenerationRoll = c.generationRoll;
        roll.setLoopRegion (1.0, 3.0);
        // isGenerationRoll decides which engine the roll follows, so the test has to drive the
        // matching one.
        auto& engine = c.generationRoll ? processor->getGenEngine() : processor->getRecMidiEngine();
        // The input engine is given the loop itself and counts from the loop's start. The
        // generation engine plays the plain clip, so there the loop is known only from the roll's
        // region.
        playAt (engine, c.engineSeconds, ! c.generationRoll);

        roll.timerCallback();
        ASSERT_GE (roll.getPlayhead(), 0.0f);
        // 1.5 / 4 * 580 is 217.5 px and 2 / 4 * 580 is 290 px. If the loop start were not added,
        // the first case would land at 0.5 / 4 * 580 = 72.5 px.
        EXPECT_NEAR (findPlayheadX(), c.expectedFraction * 580.0, 2.0);

        // Stopped in each pass, so the input engine is silent when the second case starts the
        // other one.
        engine.stop();
        roll.timerCallback();
        EXPECT_EQ (roll.getPlayhead(), -1.0f);
    }
}

TEST_F (PianoRollPlaybackTest, startRecording_showsEightBarsOfTheNewestPartUntilStopped)
{
    // At 100 BPM a beat lasts 0.6 s, so eight bars of four beats are 32 * 0.6 = 19.2 s.
    processor->setHostTempo (100.0);
    roll.setLoopRegion (1.0, 2.0);
    roll.startRecording();

    EXPECT_TRUE (roll.isLiveView());
    EXPECT_DOUBLE_EQ (roll.getViewDuration(), 19.2);
    EXPECT_EQ (roll.getContent().getWidth(), roll.getViewport().getWidth());
    // The range is back to that of an empty take; the notes loaded in SetUp() would give 57.
    EXPECT_EQ (roll.getLowestPitch(), 48);

    // The take so far, with a note still held: it runs to the take's current end.
    auto take = guitest::notesBuffer ({ { 60, 1.0, 2.0 }, { 62, 20.0, -1.0 } });
    // Puts the last event at 21.0 s, so that it differs from the take's length of 25 s. The held
    // note must last 25 - 20 = 5 s; ending at the last event it would last 1 s.
    take.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), (int) (21.0 * rate));
    roll.setMidiData (take, rate, 25.0, 100.0);

    EXPECT_DOUBLE_EQ (roll.getViewStart(), 25.0 - 19.2);
    // Outside a recording a new take resets the loop to its whole length; here the region set
    // before must survive.
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (1.0, 2.0));
    ASSERT_EQ (roll.getNotes().size(), 2);
    EXPECT_DOUBLE_EQ (roll.getNotes()[1].durationSeconds, 5.0);
    // The live view fills the content up to its right edge, without the margin of the ordinary
    // fit.
    EXPECT_FLOAT_EQ (roll.timeToX (25.0), (float) roll.getContent().getWidth());

    // Stopping returns to the ordinary view: the loop covers the whole take, and the fit leaves
    // its margin again, 580 / 25 = 23.2 px per second.
    roll.stopRecording();
    EXPECT_FALSE (roll.isLiveView());
    EXPECT_EQ (roll.getLoopRegion(), std::make_pair (0.0, 25.0));
    EXPECT_DOUBLE_EQ (roll.getPixelsPerSecond(), 580.0 / 25.0);
    EXPECT_TRUE (readLog().contains ("PianoRoll::stopRecording duration=25.00s"));
}
