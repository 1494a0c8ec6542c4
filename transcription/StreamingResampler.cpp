#include "transcription/StreamingResampler.h"

#include <cmath>
#include <cstring>

namespace
{
    // Room beyond the caller's samples: the history and the few samples the interpolator may
    // look at beyond what it consumes.
    constexpr int spareSamples = 5;
}

StreamingResampler::StreamingResampler()
    : buffer (1, spareSamples)
{
    reset();
}

void StreamingResampler::prepare (double newInputRate, int numSamples, double newOutputRate)
{
    inputRate = newInputRate;
    outputRate = newOutputRate;
    ratio = inputRate / outputRate;

    const auto wanted = juce::jmax (0, numSamples) + spareSamples;
    if (buffer.getNumSamples() != wanted || buffer.getNumChannels() != 1)
        buffer.setSize (1, wanted);

    filters.clear();
    if (outputRate < inputRate)
    {
        // Q_i = 1 / (2 cos ((2i + 1) π / 8)): the two pole pairs of a fourth-order Butterworth.
        for (int i = 0; i < 2; ++i)
        {
            const auto q = 1.0 / (2.0 * std::cos ((2 * i + 1) * juce::MathConstants<double>::pi / 8.0));
            filters.emplace_back (juce::dsp::IIR::Coefficients<float>::makeLowPass (inputRate, (float) (outputRate / 2.0), (float) q));
        }
    }

    reset();
}

void StreamingResampler::reset()
{
    buffer.clear();
    buffered = historyLength;
    interpolator.reset();
    for (auto& filter : filters)
        filter.reset();
}

int StreamingResampler::process (const float* input, float* output, int n)
{
    if (n < 0 || (n > 0 && input == nullptr))
        return 0;

    if (buffered + n + spareSamples > buffer.getNumSamples())
        buffer.setSize (1, buffered + n + spareSamples, true, true);

    auto* data = buffer.getWritePointer (0);
    if (n > 0)
        std::memcpy (data + buffered, input, (size_t) n * sizeof (float));

    // The block form keeps the filter's state in registers for the whole run; sample for sample
    // it computes the same as processSample.
    if (inputRate > outputRate && n > 0)
    {
        float* const channels[] = { data + buffered };
        juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
        for (auto& filter : filters)
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    buffered += n;

    const auto produced = (int) std::floor ((double) buffered / ratio);
    const auto consumed = juce::jmin (buffered, interpolator.process (ratio, data, output, produced));

    buffered -= consumed;
    if (buffered > 0 && consumed > 0)
        std::memmove (data, data + consumed, (size_t) buffered * sizeof (float));
    return produced;
}
