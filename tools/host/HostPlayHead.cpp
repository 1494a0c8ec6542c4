/*
 * Computes the time and beat position afresh from the run sample and the transport's two anchors,
 * so no rounding error builds up from block to block. stopAt() banks the samples played so far and
 * startAt() marks where counting resumes. Both then go through advanceTo(), and getPosition()
 * hands out a copy of the result.
 */
#include "HostPlayHead.h"

#include <cmath>

HostPlayHead::HostPlayHead (double rate, double bpm, bool playing, double ppq, juce::int64 timeStart)
    : sampleRate (rate), tempoBpm (bpm), isPlaying (playing), ppqStart (ppq), timeStartSamples (timeStart)
{
    position.setBpm (tempoBpm);
    position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    position.setIsPlaying (isPlaying);
    position.setIsRecording (false);
    position.setIsLooping (false);
    advanceTo (0);
}

void HostPlayHead::advanceTo (juce::int64 runSample)
{
    // A stopped transport stands still where it stopped (its start position when it never played).
    const auto elapsedSamples = isPlaying ? stoppedAtSample + runSample - playStartRunSample : stoppedAtSample;
    const auto timeSamples = timeStartSamples + elapsedSamples;
    // At 48000 Hz and 120 bpm, 24000 elapsed samples are 0.5 s, which is one quarter note.
    const auto ppq = ppqStart + (double) elapsedSamples / sampleRate * tempoBpm / 60.0;
    const auto barLengthPpq = 4.0;

    position.setTimeInSamples (timeSamples);
    position.setTimeInSeconds ((double) timeSamples / sampleRate);
    position.setPpqPosition (ppq);
    position.setPpqPositionOfLastBarStart (std::floor (ppq / barLengthPpq) * barLengthPpq);
    position.setBarCount ((juce::int64) std::floor (ppq / barLengthPpq));
}

void HostPlayHead::stopAt (juce::int64 runSample)
{
    // A second stop must not add the stretch again, since the transport has stood still since the
    // first.
    if (isPlaying)
        stoppedAtSample += runSample - playStartRunSample;
    isPlaying = false;
    position.setIsPlaying (false);
    advanceTo (runSample);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    return position;
}

void HostPlayHead::startAt (juce::int64 runSample)
{
    if (isPlaying)
        return;
    playStartRunSample = runSample;
    isPlaying = true;
    position.setIsPlaying (true);
    advanceTo (runSample);
}
