/*
 * Checks the resampler on streams whose result is known: how many samples come out, what the first
 * ones are, when the low-pass filter is on, and what happens to tones inside and above the output
 * band. Most tests run the whole input through resampleInOneCall, which prepares a new resampler
 * each time. The last two compare that result, sample by sample, with a stream cut into pieces and
 * with one restarted by reset, since filter and interpolation carry state from one call to the
 * next.
 */
#include "transcription/StreamingResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<float> sine (double frequencyHz, double sampleRate, int count, float amplitude = 0.5f)
    {
        std::vector<float> samples ((size_t) count);
        for (int i = 0; i < count; ++i)
            samples[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate);
        return samples;
    }

    // The buffer has 100 samples to spare and is filled with −7, a value far outside the test
    // signals, so that a sample counted but never written stands out.
    std::vector<float> resampleInOneCall (const std::vector<float>& input, double inputRate, double outputRate)
    {
        StreamingResampler resampler;
        resampler.prepare (inputRate, (int) input.size(), outputRate);
        std::vector<float> output ((size_t) (input.size() * outputRate / inputRate) + 100, -7.0f);
        // The argument is evaluated first: process writes into the full buffer, and only then is
        // it cut to the number of samples produced.
        output.resize ((size_t) resampler.process (input.data(), output.data(), (int) input.size()));
        return output;
    }

    // The start is skipped because the stream begins with zero history and a settling filter.
    // There must be more samples than from, or the divisor is zero or wraps around.
    double rms (const std::vector<float>& samples, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < samples.size(); ++i)
            sum += (double) samples[i] * samples[i];
        return std::sqrt (sum / (double) (samples.size() - from));
    }

    // Counts one crossing per cycle: a sample of exactly zero ends the rise, and the pair after it
    // no longer starts below zero.
    int countUpwardZeroCrossings (const std::vector<float>& samples)
    {
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
                ++crossings;
        return crossings;
    }
}

TEST (StreamingResampler, processGivesTheHistoryPlusEveryCompletedOutputSample)
{
    struct Case
    {
        double inputRate;
        int inputSamples;
        // At 44100 Hz the ratio is 2, so 44101 samples give 44103 / 2 = 22051.5 and thus 22051
        // outputs; the half step stays in the stream for the next call.
        int expectedOutput;
    };

    // ⌊(n + 2) / ratio⌋: the two zero history samples count as input.
    const Case cases[] {
        { 44100.0, 44100, 22051 },
        { 44100.0, 44101, 22051 },
        { 44100.0, 1, 1 },
        { 44100.0, 3, 2 },
        { 48000.0, 48000, 22050 },
        { 16000.0, 16000, 22052 },
        { 22050.0, 1000, 1002 },
    };

    for (const auto& c : cases)
    {
        const auto output = resampleInOneCall (sine (440.0, c.inputRate, c.inputSamples), c.inputRate, 22050.0);
        EXPECT_EQ ((int) output.size(), c.expectedOutput) << c.inputRate << " Hz, " << c.inputSamples << " samples";
    }
}

TEST (StreamingResampler, processBeginsWithTheZeroHistory)
{
    // A constant input: the interpolated stream rises from the two zeros of history to the input.
    const std::vector<float> ones (4410, 1.0f);
    // The input rate is below the output rate, so no filter runs and the rise comes from the
    // interpolation alone.
    const auto output = resampleInOneCall (ones, 16000.0, 22050.0);

    EXPECT_EQ (output.front(), 0.0f);
    EXPECT_NEAR (output.back(), 1.0f, 1.0e-5f);
}

TEST (StreamingResampler, prepareFiltersOnlyWhenDownSampling)
{
    struct Case
    {
        double inputRate;
        bool filtering;
    };

    // 22051 Hz and 22050 Hz stand on either side of the limit: equal rates must not filter.
    const Case cases[] { { 44100.0, true }, { 48000.0, true }, { 22051.0, true }, { 22050.0, false }, { 16000.0, false } };

    StreamingResampler resampler;
    for (const auto& c : cases)
    {
        // The same resampler is prepared again for each rate, so the last two cases also check
        // that the filter is switched off after it was on.
        resampler.prepare (c.inputRate, 1024, 22050.0);
        EXPECT_EQ (resampler.isFiltering(), c.filtering) << c.inputRate;
        EXPECT_DOUBLE_EQ (resampler.getRatio(), c.inputRate / 22050.0);
    }
}

TEST (StreamingResampler, processKeepsPitchAndLevelInsideTheOutputBand)
{
    struct Case
    {
        double inputRate;
        double frequencyHz;
    };

    // The 3000 Hz tone checks that the low-pass sections leave the upper part of the band at its
    // level too.
    const Case cases[] { { 44100.0, 440.0 }, { 48000.0, 440.0 }, { 16000.0, 440.0 }, { 44100.0, 3000.0 } };

    for (const auto& c : cases)
    {
        const auto output = resampleInOneCall (sine (c.frequencyHz, c.inputRate, (int) c.inputRate), c.inputRate, 22050.0);
        // One second in, one second out: the tone keeps its cycles and its level (0.5 / √2).
        EXPECT_NEAR (countUpwardZeroCrossings (output), c.frequencyHz, 1.0) << c.inputRate << " Hz";
        EXPECT_NEAR (rms (output, 2000), 0.5 / std::sqrt (2.0), 0.01) << c.inputRate << " Hz";
    }
}

TEST (StreamingResampler, processRemovesWhatTheOutputRateCannotCarry)
{
    // 15 kHz lies above the 11025 Hz Nyquist frequency of the output: interpolation alone folds
    // it back to 7050 Hz; the low-pass sections take most of it out first.
    const auto input = sine (15000.0, 44100.0, 44100);
    const auto output = resampleInOneCall (input, 44100.0, 22050.0);

    // The comparison signal skips the filter: at two input samples per output, 22050 outputs use
    // up the 44100 inputs.
    juce::LagrangeInterpolator unfiltered;
    std::vector<float> folded (22050);
    unfiltered.process (2.0, input.data(), folded.data(), (int) folded.size());

    // Makes sure that the folded tone is really there; otherwise the limit of a quarter of its
    // level, about 12 dB less, would prove nothing.
    EXPECT_GT (rms (folded, 2000), 0.15);
    EXPECT_LT (rms (output, 2000), 0.25 * rms (folded, 2000));
}

TEST (StreamingResampler, processInPiecesEqualsOneCall)
{
    const auto input = sine (440.0, 44100.0, 10000);
    const auto whole = resampleInOneCall (input, 44100.0, 22050.0);

    StreamingResampler resampler;
    resampler.prepare (44100.0, 10000, 22050.0);
    std::vector<float> pieces;
    std::vector<float> output (6000);
    // 1237 is odd, so at a ratio of 2 a piece can end halfway between two outputs, and the last
    // piece has only 104 samples. Both the position and the filter state must carry over.
    for (int start = 0; start < 10000; start += 1237)
    {
        const auto n = std::min (1237, 10000 - start);
        const auto produced = resampler.process (input.data() + start, output.data(), n);
        pieces.insert (pieces.end(), output.begin(), output.begin() + produced);
    }

    EXPECT_EQ (pieces, whole);
}

TEST (StreamingResampler, resetStartsTheStreamAgain)
{
    const auto input = sine (440.0, 48000.0, 4800);
    const auto first = resampleInOneCall (input, 48000.0, 22050.0);

    StreamingResampler resampler;
    resampler.prepare (48000.0, 4800, 22050.0);
    std::vector<float> output (first.size() + 100);
    // The output of this run is thrown away; it only leaves state behind that reset must clear.
    resampler.process (input.data(), output.data(), 4800);
    resampler.reset();
    output.resize ((size_t) resampler.process (input.data(), output.data(), 4800));

    EXPECT_EQ (output, first);
}
