// The input's info line: counting while recording, the take's length afterwards.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/RecordingInfoLabel.h"

#include <gtest/gtest.h>

namespace
{
    /** The label fed as the left panel feeds it: the host's tempo and the take's length. */
    struct RecordingInfoLabelTest : public ::testing::Test
    {
        double hostTempo = 120.0;
        // A negative length stands for a take without events, the state a test starts in until it
        // calls setTake.
        double takeLengthMs = -1.0;
        // Declared last and so destroyed first, which means the two readers set below never
        // outlive the fields they read.
        RecordingInfoLabel label;

        RecordingInfoLabelTest()
        {
            // Both readers look at the fixture's fields at the time of the call, so a test can
            // change the tempo or the take between two calls and the label sees it on its next
            // read.
            label.readHostTempo = [this] { return hostTempo; };
            label.readTakeLengthMs = [this] { return takeLengthMs; };
        }

        /** A take whose last event lies at lastEventSample (at 44100 Hz). */
        void setTake (int lastEventSample) { takeLengthMs = lastEventSample / 44100.0 * 1000.0; }
    };
}

TEST_F (RecordingInfoLabelTest, constructor_startsAtTheDefaults)
{
    EXPECT_EQ (label.getFileName(), "recording_01.mid");
    EXPECT_EQ (label.getTempo(), 120.0);
    EXPECT_FALSE (label.isRecording());
    EXPECT_FALSE (label.isTimerRunning());
    EXPECT_EQ (label.getDisplayText (0.0), "Full: 0.0 bars  |  Loop: 0.0 bars");
}

TEST_F (RecordingInfoLabelTest, startTiming_countsTheFullLengthUpFromNow)
{
    // A leftover length that startTiming must reset to 0, while the loop length set next has to
    // survive.
    label.setFullLengthMs (9999.0);
    label.setLoopLengthMs (8000.0);
    label.startTiming();

    EXPECT_TRUE (label.isRecording());
    EXPECT_TRUE (label.isTimerRunning());
    EXPECT_EQ (label.getTimerInterval(), 33);
    EXPECT_EQ (label.getFullLengthMs(), 0.0);
    // The start is taken from the same clock; 50 ms allow for the time between the two readings.
    EXPECT_NEAR (label.getStartTimeMs(), juce::Time::getMillisecondCounterHiRes(), 50.0);

    // 120 BPM: 2 s make a bar.
    EXPECT_EQ (label.getDisplayText (label.getStartTimeMs() + 6000.0), "Full: 3.0 bars  |  Loop: 4.0 bars");
}

TEST_F (RecordingInfoLabelTest, stopTiming_takesTheTakesLengthAndStopsTheTimer)
{
    // 88200 samples at 44100 Hz are 2 s, which is one bar at 120 BPM.
    setTake (88200);
    label.startTiming();
    label.stopTiming();

    EXPECT_FALSE (label.isRecording());
    EXPECT_FALSE (label.isTimerRunning());
    EXPECT_NEAR (label.getFullLengthMs(), 2000.0, 1.0e-9);
    // The time passed in is far ahead, so a label that still counted would show a huge number of
    // bars.
    EXPECT_EQ (label.getDisplayText (1.0e9), "Full: 1.0 bars  |  Loop: 0.0 bars") << "no longer counting";
}

TEST_F (RecordingInfoLabelTest, stopTiming_emptyTakeGivesZero)
{
    label.startTiming();
    // Overwritten during the recording, so that the 0 expected below must come from stopTiming and
    // not from startTiming.
    label.setFullLengthMs (1234.0);
    label.stopTiming();

    EXPECT_EQ (label.getFullLengthMs(), 0.0);
    EXPECT_FALSE (label.isTimerRunning());
}

TEST_F (RecordingInfoLabelTest, timerCallback_waitsForTheTranscriptionAndFollowsTheHostTempo)
{
    bool transcribing = true;
    // Left unset in the other tests, where stopTiming settles the length and stops the timer at
    // once.
    label.isTranscriptionRunning = [&] { return transcribing; };

    label.startTiming();
    hostTempo = 90.0;
    label.timerCallback();
    EXPECT_EQ (label.getTempo(), 90.0);

    // With the transcription still running, stopTiming keeps the timer alive, as its callback is
    // what later picks up the length.
    label.stopTiming();
    EXPECT_TRUE (label.isTimerRunning()) << "the transcription decides the length";
    EXPECT_EQ (label.getFullLengthMs(), 0.0);

    // A length is available now, but the transcription may still change it, so the timer has to go
    // on.
    setTake (44100 * 4);
    label.timerCallback();
    EXPECT_TRUE (label.isTimerRunning());

    transcribing = false;
    label.timerCallback();
    EXPECT_FALSE (label.isTimerRunning());
    EXPECT_NEAR (label.getFullLengthMs(), 4000.0, 1.0e-9);
    // At 90 BPM a bar of four beats lasts 2.667 s, and 4 / 2.667 gives 1.5.
    EXPECT_EQ (label.getDisplayText (0.0), "Full: 1.5 bars  |  Loop: 0.0 bars") << "4 s at 90 BPM";
}

TEST_F (RecordingInfoLabelTest, timerCallback_keepsTheLengthWhenTheTakeIsEmpty)
{
    label.startTiming();
    label.stopTiming();
    label.setFullLengthMs (3000.0);

    // Started by hand because stopTiming has already ended it. The callback finds neither a
    // recording nor a transcription and finishes, but unlike stopTiming it does not replace the
    // length with 0 for an empty take.
    label.startTimer (RecordingInfoLabel::timerIntervalMs);
    label.timerCallback();
    EXPECT_EQ (label.getFullLengthMs(), 3000.0);
    EXPECT_FALSE (label.isTimerRunning());
}

TEST_F (RecordingInfoLabelTest, paint_greyElevenPointTextAtTheLeft)
{
    guitest::ScopedMelvantaDefault melvanta;
    label.setBounds (0, 0, 300, 16);
    label.setLoopLengthMs (4000.0);

    const auto image = guitest::paint (label, juce::Colours::black);
    const auto ink = guitest::inkBounds (image, image.getBounds(), juce::Colours::black);
    EXPECT_LE (ink.getX(), 2);
    EXPECT_GT (ink.getWidth(), 120);
    EXPECT_LE (ink.getHeight(), 11);
    EXPECT_TRUE (guitest::isNear (guitest::strongestInk (image, ink, juce::Colours::black), juce::Colour (0xffa0a0a0), 24));

    // Too narrow for the whole line: shortened, not wrapped or clipped mid-glyph.
    label.setBounds (0, 0, 60, 16);
    const auto narrow = guitest::paint (label, juce::Colours::black);
    // Text cut off at the edge could leave ink in the last column, so that column must be empty.
    EXPECT_LT (guitest::inkBounds (narrow, narrow.getBounds(), juce::Colours::black).getRight(), 60);
}
