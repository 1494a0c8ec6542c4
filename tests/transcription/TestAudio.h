#pragma once

// Audio rendered in code for the transcription tests and benchmarks: additive harmonic tones with
// short fades, melodies made of them, and seeded noise.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace testaudio
{
    constexpr double twoPi = 6.283185307179586;

    inline double midiToHz (int pitch)
    {
        return 440.0 * std::pow (2.0, (pitch - 69) / 12.0);
    }

    /** Adds a tone of the given fundamental into samples from startSeconds for lengthSeconds:
        harmonics 1..6 at amplitudes 1/k (those below Nyquist), scaled so the sum peaks near
        peakLevel, with 10 ms linear fades and a gentle exponential decay. */
    inline void addHarmonicTone (std::vector<float>& samples, double sampleRate, double frequencyHz,
                                 double startSeconds, double lengthSeconds, double peakLevel = 0.5)
    {
        const auto first = (int64_t) std::llround (startSeconds * sampleRate);
        const auto length = (int64_t) std::llround (lengthSeconds * sampleRate);
        const auto fade = (int64_t) (0.01 * sampleRate);
        const double norm = 1.0 + 1.0 / 2 + 1.0 / 3 + 1.0 / 4 + 1.0 / 5 + 1.0 / 6;

        for (int64_t i = 0; i < length && first + i < (int64_t) samples.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            double value = 0.0;
            for (int k = 1; k <= 6; ++k)
                if (k * frequencyHz < 0.45 * sampleRate)
                    value += std::sin (twoPi * k * frequencyHz * t) / k;

            double envelope = std::exp (-0.7 * t);
            if (i < fade)
                envelope *= (double) i / (double) fade;
            if (length - i < fade)
                envelope *= (double) (length - i) / (double) fade;

            samples[(size_t) (first + i)] += (float) (peakLevel * envelope * value / norm);
        }
    }

    /** lengthSeconds of audio holding one harmonic tone from startSeconds for toneSeconds. */
    inline std::vector<float> harmonicTone (double frequencyHz, double sampleRate, double lengthSeconds,
                                            double startSeconds, double toneSeconds)
    {
        std::vector<float> samples ((size_t) std::llround (lengthSeconds * sampleRate), 0.0f);
        addHarmonicTone (samples, sampleRate, frequencyHz, startSeconds, toneSeconds);
        return samples;
    }

    /** A repeating melody of harmonic tones, one every noteSeconds, with some overlap of chords:
        audio that keeps every stage of the pipeline busy. */
    inline std::vector<float> melody (double sampleRate, double lengthSeconds, double noteSeconds = 0.25)
    {
        static const int pitches[] { 60, 64, 67, 72, 71, 67, 64, 62, 57, 60, 65, 69 };
        std::vector<float> samples ((size_t) std::llround (lengthSeconds * sampleRate), 0.0f);
        int index = 0;
        for (double start = 0.0; start < lengthSeconds; start += noteSeconds, ++index)
        {
            const auto pitch = pitches[index % 12];
            addHarmonicTone (samples, sampleRate, midiToHz (pitch), start, noteSeconds * 0.9, 0.3);
            if (index % 4 == 0)
                addHarmonicTone (samples, sampleRate, midiToHz (pitch - 12), start, noteSeconds * 3.5, 0.2);
        }
        return samples;
    }

    /** Uniform white noise of the given peak level. */
    inline std::vector<float> noise (std::uint32_t seed, double sampleRate, double lengthSeconds, float peakLevel)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-peakLevel, peakLevel);
        std::vector<float> samples ((size_t) std::llround (lengthSeconds * sampleRate));
        for (auto& sample : samples)
            sample = distribution (generator);
        return samples;
    }
}
