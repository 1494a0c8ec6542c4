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
    // A stopped transport stands still at its start position.
    const auto elapsedSamples = isPlaying ? runSample : 0;
    const auto timeSamples = timeStartSamples + elapsedSamples;
    const auto ppq = ppqStart + (double) elapsedSamples / sampleRate * tempoBpm / 60.0;
    const auto barLengthPpq = 4.0;

    position.setTimeInSamples (timeSamples);
    position.setTimeInSeconds ((double) timeSamples / sampleRate);
    position.setPpqPosition (ppq);
    position.setPpqPositionOfLastBarStart (std::floor (ppq / barLengthPpq) * barLengthPpq);
    position.setBarCount ((juce::int64) std::floor (ppq / barLengthPpq));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    return position;
}
