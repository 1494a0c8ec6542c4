#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The transport the host shows a plug-in: a fixed tempo in 4/4, playing or stopped, that
    moves forward by one block each time the run loop calls advanceTo().

    Read by the plug-in on the audio thread from inside processBlock; the host's run loop sets it
    between blocks on the same thread, so no locking is needed.
*/
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead (double sampleRate, double tempoBpm, bool isPlaying, double ppqStart, juce::int64 timeStartSamples);

    /** Places the play head at the given sample of the run (0 is the run's first sample). */
    void advanceTo (juce::int64 runSample);

    /** The transport stops at this sample of the run and stands there until it starts again. */
    void stopAt (juce::int64 runSample);

    /** A stopped transport starts again at this sample of the run, from where it stood. */
    void startAt (juce::int64 runSample);

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const double sampleRate;
    const double tempoBpm;
    bool isPlaying;
    juce::int64 stoppedAtSample = 0;      // transport samples played when it stopped
    juce::int64 playStartRunSample = 0;   // the run sample at which it last started playing
    const double ppqStart;
    const juce::int64 timeStartSamples;

    PositionInfo position;
};
