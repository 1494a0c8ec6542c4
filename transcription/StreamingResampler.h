#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Brings mono audio of any sample rate to the transcription pipeline's rate (22050 Hz).

    Five-point Lagrange interpolation; when down-sampling, the input first passes two second-order
    low-pass sections (together a fourth-order Butterworth at the output's Nyquist frequency), so
    that what the pipeline cannot represent does not fold back into its pitch range.

    After reset the stream begins with two zero samples of history, so one call with n samples at
    44100 Hz gives ⌊(n + 2) / 2⌋ samples at 22050 Hz.

    Used by the transcription job thread only. prepare allocates; process allocates only when it is
    given more samples at once than prepare was told to expect.
*/
class StreamingResampler
{
public:
    StreamingResampler();

    /** Sets the rates, sizes the input buffer for numSamples per call and chooses the filters;
        ends with reset. */
    void prepare (double inputRate, int numSamples, double outputRate);

    /** Clears the buffered input to the two zero history samples and the interpolator and filter
        states to zero. */
    void reset();

    /** Appends n input samples and writes every output sample they complete: ⌊buffered / ratio⌋,
        buffered counting the samples kept from earlier calls. output needs room for
        ⌊(kept + n) / ratio⌋ + 1 samples. Returns the number written. */
    int process (const float* input, float* output, int n);

    /** True when prepare chose the anti-aliasing filters (the input rate is above the output's). */
    bool isFiltering() const noexcept { return ! filters.empty(); }

    double getRatio() const noexcept { return ratio; }

    static constexpr int historyLength = 2;

private:
    juce::LagrangeInterpolator interpolator;
    juce::AudioBuffer<float> buffer;
    int buffered = historyLength;
    double ratio = 1.0;
    double inputRate = 22050.0;
    double outputRate = 22050.0;
    std::vector<juce::dsp::IIR::Filter<float>> filters;
};
