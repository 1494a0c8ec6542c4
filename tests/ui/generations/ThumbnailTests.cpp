/*
 * Checks how a small note display turns MIDI buffers and files into notes, lays them out as bars,
 * shades a loop region and follows a playing generation. Builder functions turn literal lists of
 * messages into the input, so a test states its samples or ticks beside the expected result. The
 * paint tests render the component to an image and compare single pixels with colours mixed from
 * shared constants. The tracking tests put the engine at a chosen position and call
 * timerCallback() by hand, so nothing depends on when a real timer fires.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/GenerationPlayhead.h"
#include "ui/generations/GenerationViewColours.h"
#include "ui/generations/Thumbnail.h"

#include <gtest/gtest.h>

namespace
{
    // Half and whole seconds fall on whole samples at this rate (0.5 s is 22050), so durations can
    // be compared without a wider tolerance.
    constexpr double rate = 44100.0;

    // Events at the same sample keep their list order, which lets a case put a note-on before a
    // note-off at one position.
    juce::MidiBuffer bufferOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [message, sample] : events)
            midi.addEvent (message, sample);
        return midi;
    }

    // Each inner list becomes one track with absolute tick times. updateMatchedPairs() is not
    // called, so the file is handed over with its note-ons and note-offs unlinked.
    juce::MidiFile fileOf (std::initializer_list<std::vector<std::pair<juce::MidiMessage, double>>> tracks, int ticksPerQuarter = 480)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        for (const auto& events : tracks)
        {
            juce::MidiMessageSequence sequence;
            for (const auto& [message, tick] : events)
                sequence.addEvent (message, tick);
            file.addTrack (sequence);
        }
        return file;
    }

    // The fixed velocity of 100 is what the velocity check below expects as 100 / 127.
    juce::MidiMessage on (int pitch, int channel = 1) { return juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) 100); }
    juce::MidiMessage off (int pitch, int channel = 1) { return juce::MidiMessage::noteOff (channel, pitch); }

    /** A thumbnail of one long note at pitch 60 over 10 s, for the shading checks. */
    class ThumbnailPaintTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Ten seconds across the default 150 px make 15 px per second; the paint tests derive
            // their x positions from this, so 2.0 s lies at x 30.
            thumbnail.setNotesFromBuffer (bufferOf ({ { on (60), 0 }, { off (60), (int) (10.0 * rate) } }), rate);
        }

        // Renders the whole component on each call and so reflects the current loop region. Tests
        // that compare several pixels of one state may render once and keep the image.
        juce::Colour pixelAt (int x, int y) { return guitest::paintToImage (thumbnail).getPixelAt (x, y); }

        Thumbnail thumbnail;
        const juce::Colour ground { GenerationViewColours::ground };
    };
}

TEST (ThumbnailTest, constructor_startsEmptyAtItsDefaultSize)
{
    Thumbnail thumbnail;
    EXPECT_EQ (thumbnail.getWidth(), 150);
    EXPECT_EQ (thumbnail.getHeight(), 80);
    // With no notes the range is inverted, lowest above highest, a state no real note could
    // produce.
    EXPECT_EQ (thumbnail.getMinPitch(), 127);
    EXPECT_EQ (thumbnail.getMaxPitch(), 0);
    // -1 means no playhead, because 0 is a valid position at the very start.
    EXPECT_EQ (thumbnail.getPlayheadPosition(), -1.0f);
    EXPECT_FALSE (thumbnail.isTimerRunning());
}

TEST (ThumbnailTest, setNotesFromBuffer_givesMissingAndZeroLengthsFixedDurations)
{
    struct Case
    {
        const char* name;
        juce::MidiBuffer midi;
        double duration, totalLength;
    };
    // The total is the note's start plus its duration: 1 s + 0.25 s = 1.25 s. In the third case
    // the note-off at 1 s belongs to another channel, so it neither ends the note nor stretches
    // the total, which stays at 0.25 s.
    const Case cases[] = {
        { "never released", bufferOf ({ { on (60), (int) rate } }), 0.25, 1.25 },
        { "released at once", bufferOf ({ { on (60), (int) rate }, { off (60), (int) rate } }), 0.1, 1.1 },
        { "note-off on another channel", bufferOf ({ { on (60, 1), 0 }, { off (60, 2), (int) rate } }), 0.25, 0.25 },
        { "released later", bufferOf ({ { on (60), 0 }, { off (60), (int) (0.5 * rate) } }), 0.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Thumbnail thumbnail;
        thumbnail.setNotesFromBuffer (c.midi, rate);
        ASSERT_EQ (thumbnail.getNotes().size(), 1);
        EXPECT_DOUBLE_EQ (thumbnail.getNotes()[0].duration, c.duration);
        EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), c.totalLength);
    }
}

TEST (ThumbnailTest, setNotesFromBuffer_closesTheOldestNoteOfAPitchFirst)
{
    Thumbnail thumbnail;
    // First in, first out: the note-off at 1 s ends the note from 0 s and the one at 2 s ends the
    // note from 0.5 s, giving 1.0 and 1.5 s. Pairing the newest first would give 0.5 and 2.0 s.
    // The note-off for pitch 72 matches nothing, so the total stays at 2 s rather than 3 s.
    thumbnail.setNotesFromBuffer (bufferOf ({ { on (60), 0 }, { on (60), (int) (0.5 * rate) }, { off (60), (int) rate }, { off (60), (int) (2.0 * rate) }, { off (72), (int) (3.0 * rate) } }),
                                  rate);

    const auto& notes = thumbnail.getNotes();
    ASSERT_EQ (notes.size(), 2);
    EXPECT_DOUBLE_EQ (notes[0].start, 0.0);
    EXPECT_DOUBLE_EQ (notes[0].duration, 1.0);
    EXPECT_DOUBLE_EQ (notes[1].start, 0.5);
    EXPECT_DOUBLE_EQ (notes[1].duration, 1.5);
    EXPECT_FLOAT_EQ (notes[0].velocity, 100.0f / 127.0f);
    EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), 2.0);

    // An empty buffer replaces the earlier notes and also resets the length, which was 2 s until
    // here.
    thumbnail.setNotesFromBuffer ({}, rate);
    EXPECT_TRUE (thumbnail.getNotes().isEmpty());
    EXPECT_EQ (thumbnail.getTotalLength(), 0.0);
}

TEST (ThumbnailTest, setNotesFromSequence_measuresInTicksAndEndsAtTheFilesLastEvent)
{
    Thumbnail thumbnail;

    // An unreleased note lasts a quarter note; one released at once a sixteenth.
    thumbnail.setNotesFromSequence (fileOf ({ { { on (60), 960.0 } }, { { on (62), 0.0 }, { off (62), 0.0 } } }));
    // Notes are listed in the order they end, not by track: the second track's note closes during
    // the scan, while the first track's hanging note gets its length at the end. At 480 ticks per
    // quarter note a sixteenth is 480 / 4 = 120.
    ASSERT_EQ (thumbnail.getNotes().size(), 2);
    EXPECT_DOUBLE_EQ (thumbnail.getNotes()[0].duration, 120.0);   // completed first
    EXPECT_DOUBLE_EQ (thumbnail.getNotes()[1].duration, 480.0);

    // The last event lies at 1920 although the hanging note would end at 2400.
    thumbnail.setNotesFromSequence (fileOf ({ { { on (60), 0.0 }, { off (60), 480.0 }, { on (64), 1920.0 } } }));
    // This differs from a buffer, where the fallback length of a hanging note does count towards
    // the total.
    EXPECT_DOUBLE_EQ (thumbnail.getTotalLength(), 1920.0);

    // One set of pending notes for the whole file: a later track ends an earlier track's note.
    thumbnail.setNotesFromSequence (fileOf ({ { { on (60), 0.0 } }, { { off (60), 240.0 } } }));
    ASSERT_EQ (thumbnail.getNotes().size(), 1);
    EXPECT_DOUBLE_EQ (thumbnail.getNotes()[0].duration, 240.0);

    // No usable time format (0 ticks per quarter note): nothing to show.
    thumbnail.setNotesFromSequence (fileOf ({ { { on (60), 0.0 }, { off (60), 480.0 } } }, 0));
    // The notes themselves are well formed, so only the time format can empty the list; the note
    // from the previous call must go as well.
    EXPECT_TRUE (thumbnail.getNotes().isEmpty());
    EXPECT_EQ (thumbnail.getTotalLength(), 0.0);
}

TEST (ThumbnailTest, computeNoteRects_fitsThePitchRangeWithTwoNotesOfRoom)
{
    struct Case
    {
        int pitch;
        int bottom, top;
    };
    // The range is the pitch plus and minus 2, clamped to 0..127, so the lowest and highest
    // pitches get room on one side only.
    const Case cases[] = { { 60, 58, 62 }, { 0, 0, 2 }, { 127, 125, 127 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        Thumbnail thumbnail;
        thumbnail.setNotesFromBuffer (bufferOf ({ { on (c.pitch), 0 }, { off (c.pitch), (int) rate } }), rate);
        EXPECT_EQ (thumbnail.getDrawnPitchRange(), juce::Range<int> (c.bottom, c.top));

        const auto rects = thumbnail.computeNoteRects (150, 80);
        ASSERT_EQ (rects.size(), 1);
        // High pitches lie at the top and the last row is 79. Pitch 60 in 58..62 gives 2 / 4 × 79
        // = 39.5, truncated to 39; pitch 0 gives 79 and pitch 127 gives 0.
        EXPECT_EQ (rects[0].yCentre, (int) ((double) (c.top - c.pitch) / (c.top - c.bottom) * 79));
        EXPECT_EQ (rects[0].width, 150);
    }
}

TEST_F (ThumbnailPaintTest, paint_drawsNotesAsBarsAroundTheirRow)
{
    const auto image = guitest::paintToImage (thumbnail);
    // The note's row is 39, as computed for pitch 60 above. Rows 20 and 60 must show bare ground,
    // which keeps the bar from filling the height.
    EXPECT_TRUE (guitest::isBluish (image.getPixelAt (75, 39)));
    EXPECT_EQ (image.getPixelAt (75, 20), ground);
    EXPECT_EQ (image.getPixelAt (75, 60), ground);
}

TEST_F (ThumbnailPaintTest, paint_shadesOutsideTheLoopOnlyWhenItDoesNotCoverTheClip)
{
    thumbnail.setLoopRegion (0.0, 10.0);
    // Row 5 is far above the note's bar, so it shows background and shading alone.
    EXPECT_EQ (pixelAt (149, 5), ground);

    // 9.99 s lies at 149.85 px, so just the last column falls outside the loop.
    thumbnail.setLoopRegion (0.0, 9.99);
    EXPECT_TRUE (guitest::isNear (pixelAt (149, 5), ground.overlaidWith (juce::Colour (GenerationViewColours::outsideLoop))));
    EXPECT_TRUE (guitest::isNear (pixelAt (100, 5), ground, 8));   // inside: only the faint middle tint
}

TEST_F (ThumbnailPaintTest, paint_narrowLoopIsTintedFlatAndWideLoopWithAGradient)
{
    thumbnail.setLoopRegion (2.0, 2.8);   // x 30..41: under 20 px
    const auto flat = ground.overlaidWith (juce::Colour (GenerationViewColours::loopNarrowTint));
    EXPECT_TRUE (guitest::isNear (pixelAt (31, 5), flat, 2));
    EXPECT_TRUE (guitest::isNear (pixelAt (40, 5), flat, 2));
    EXPECT_TRUE (guitest::isNear (pixelAt (20, 5), ground.overlaidWith (juce::Colour (GenerationViewColours::outsideLoop))));

    thumbnail.setLoopRegion (2.0, 4.0);   // x 30..60: 30 px
    const auto image = guitest::paintToImage (thumbnail);
    const auto edge = image.getPixelAt (30, 5);
    const auto middle = image.getPixelAt (45, 5);
    // Red minus blue measures the warmth of the tint, so the test can demand a strong edge and a
    // faint middle without repeating the gradient's formula.
    EXPECT_GT (edge.getRed() - edge.getBlue(), 20);
    EXPECT_LT (middle.getRed() - middle.getBlue(), 8);
}

//==============================================================================
// Playback tracking

namespace
{
    class ThumbnailTrackingTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            start();
            processor = std::make_unique<MelvantaAudioProcessor> (PluginVariant::effect);
            thumbnail.setNotesFromBuffer (bufferOf ({ { on (60), 0 }, { off (60), (int) (3.0 * rate) } }), rate);
        }

        void TearDown() override
        {
            // Tracking was given a raw pointer to the processor, so it must stop before the
            // processor is destroyed; the settings the processor was built under go last.
            thumbnail.stopPlaybackTracking();
            processor.reset();
            SettingsFixture::TearDown();
        }

        void playGenerationAt (double seconds)
        {
            auto& engine = processor->getGenEngine();
            engine.setSampleRate (rate);
            engine.play (bufferOf ({ { on (60), 0 }, { off (60), (int) (4.0 * rate) } }), 120.0, 120.0);
            // Stored after play(), so that starting playback cannot overwrite the chosen position.
            // No audio block has to be processed to get there.
            engine.positionSamples.store ((juce::int64) (seconds * rate));
        }

        std::unique_ptr<MelvantaAudioProcessor> processor;
        Thumbnail thumbnail;
    };
}

TEST_F (ThumbnailTrackingTest, paint_placesThePlayheadInsideTheLoopRegion)
{
    thumbnail.setLoopRegion (2.0, 4.0);
    playGenerationAt (5.0);

    thumbnail.startPlaybackTracking (processor.get(), {});
    EXPECT_TRUE (thumbnail.isTimerRunning());
    EXPECT_EQ (thumbnail.computeDrawnPlayheadPosition(), -1.0f);   // nothing polled yet: nothing drawn

    thumbnail.timerCallback();
    EXPECT_FLOAT_EQ (thumbnail.getPlayheadPosition(), getGenerationPlayheadPosition (*processor));
    // The playhead stands 1 s past the loop's start at 2 s, and the sum is measured against 4 s
    // rather than the 3 s of the thumbnail's own note: 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ (thumbnail.computeDrawnPlayheadPosition(), (2.0f + 1.0f) / 4.0f);

    // The core line is white, at 2 + 146 × 0.75 = 111.5 px.
    const auto image = guitest::paintToImage (thumbnail);
    // A sum above 705 of 765 is nearly white and leaves room for smoothing, as the line's centre
    // falls between two columns.
    const auto core = image.getPixelAt (111, 20);
    EXPECT_GT (core.getRed() + core.getGreen() + core.getBlue(), 3 * 235);
    EXPECT_LT (image.getPixelAt (120, 20).getBrightness(), 0.5f);
}

TEST_F (ThumbnailTrackingTest, timerCallback_stopsTrackingWhenThePlaybackEnds)
{
    playGenerationAt (1.0);
    thumbnail.startPlaybackTracking (processor.get(), {});
    thumbnail.timerCallback();
    // Without a real position first, the -1 expected after the stop would prove nothing.
    ASSERT_GE (thumbnail.getPlayheadPosition(), 0.0f);

    processor->getGenEngine().stop();
    thumbnail.timerCallback();
    EXPECT_FALSE (thumbnail.isTimerRunning());
    EXPECT_EQ (thumbnail.getPlayheadPosition(), -1.0f);

    // A tracked live clip that is not playing (live mode is off) ends tracking at once.
    playGenerationAt (1.0);
    // The engine is playing again, yet it does not keep the tracking alive, because the id names a
    // clip of its own.
    thumbnail.startPlaybackTracking (processor.get(), "generation-1");
    thumbnail.timerCallback();
    EXPECT_FALSE (thumbnail.isTimerRunning());

    // A null processor is accepted, and the first tick ends the tracking.
    thumbnail.startPlaybackTracking (nullptr, {});
    thumbnail.timerCallback();
    EXPECT_FALSE (thumbnail.isTimerRunning());
}

TEST_F (ThumbnailTrackingTest, getGenerationPlayheadPosition_isMinusOneWhenNothingPlays)
{
    EXPECT_EQ (getGenerationPlayheadPosition (*processor), -1.0f);
    EXPECT_FALSE (isGenerationPlaybackActive (*processor));

    playGenerationAt (1.0);
    // One second into the engine's 4 s clip is 0.25; no thumbnail takes part in this value.
    EXPECT_FLOAT_EQ (getGenerationPlayheadPosition (*processor), 0.25f);
    EXPECT_TRUE (isGenerationPlaybackActive (*processor));
}
