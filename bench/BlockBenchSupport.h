// Shared by the block benchmarks: the two block formats, a played part of a realistic density and
// the loop that times blocks in batches.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace block_bench
{
    /** A host's block: its sample rate and size. */
    struct Format
    {
        double rate = 44100.0;
        int blockSize = 512;
    };

    /** The formats every block benchmark runs at, as its arguments "rate" and "block" (first and
        second): 512 samples at 44.1 kHz, a common default, and 64 samples at 48 kHz, where a
        low-latency setup calls us 750 times a second. Further arguments come before. */
    inline void addFormats (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "rate", "block" })->Args ({ 44100, 512 })->Args ({ 48000, 64 });
    }

    inline Format formatOf (const benchmark::State& state, int firstArgument = 0)
    {
        return { (double) state.range (firstArgument), (int) state.range (firstArgument + 1) };
    }

    constexpr double tempo = 120.0;
    constexpr int partBars = 2;
    constexpr double partSeconds = partBars * 4 * 60.0 / tempo;

    /** Two bars of 4/4 at 120 BPM of what a played keyboard part sends, time stamps in samples at
        `rate`: a bass, two inner voices and a line, each in eighth notes held for most of their
        length with a little timing and velocity spread, the mod wheel moving every sixteenth and
        the sustain pedal down and up once a bar. That is 16 notes and 9 controllers a second
        (41 events: about 0.5 per 512-sample block at 44.1 kHz, 0.06 per 64-sample block at
        48 kHz), as dense as a busy arrangement's part, where an empty or one-note clip would
        hide the cost of the events. `transpose` shifts the pitches, so that parts played side
        by side differ. */
    inline juce::MidiBuffer makePart (double rate, int transpose = 0, int channel = 1)
    {
        const auto samplesPerBeat = rate * 60.0 / tempo;
        const auto at = [samplesPerBeat] (double beats) { return (int) (beats * samplesPerBeat); };
        const int chords[4][4] = { { 36, 52, 55, 60 }, { 45, 52, 57, 64 }, { 41, 53, 57, 65 }, { 43, 50, 55, 62 } };

        juce::MidiBuffer part;
        for (int eighth = 0; eighth < partBars * 8; ++eighth)
        {
            const auto& chord = chords[eighth / 4 % 4];
            for (int voice = 0; voice < 4; ++voice)
            {
                // The line moves by step over the held chord tones.
                const auto pitch = transpose + chord[voice] + (voice == 3 ? (eighth * 5) % 7 + 12 : 0);
                const auto spread = (eighth * 7 + voice * 3) % 5 - 2;
                const auto start = juce::jmax (0, at (eighth * 0.5) + spread * 40);
                part.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) (72 + 8 * voice + spread * 3)), start);
                part.addEvent (juce::MidiMessage::noteOff (channel, pitch), at (eighth * 0.5 + 0.4) + spread * 40);
            }
        }

        for (int sixteenth = 0; sixteenth < partBars * 16; ++sixteenth)
            part.addEvent (juce::MidiMessage::controllerEvent (channel, 1, 32 + (sixteenth * 9) % 64), at (sixteenth * 0.25));

        for (int bar = 0; bar < partBars; ++bar)
        {
            part.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 127), at (bar * 4.0) + 30);
            part.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), at (bar * 4.0 + 3.9));
        }
        return part;
    }

    /** The part cut into one buffer per block of a pass (positions from each block's start), for
        a host that plays it into the plug-in block by block. */
    inline std::vector<juce::MidiBuffer> cutIntoBlocks (const juce::MidiBuffer& part, Format format)
    {
        const auto passSamples = (int) (partSeconds * format.rate);
        std::vector<juce::MidiBuffer> blocks ((size_t) ((passSamples + format.blockSize - 1) / format.blockSize));
        for (const auto event : part)
            if (event.samplePosition < passSamples)
                blocks[(size_t) (event.samplePosition / format.blockSize)].addEvent (event.getMessage(), event.samplePosition % format.blockSize);
        return blocks;
    }

    /** Blocks timed per iteration: enough that pausing the timer between batches (0.7 µs on a
        loaded virtual machine, where reading a thread's CPU clock is a system call) costs under
        3 ns a block, and few enough that a slot's ring holds a batch of the part (about 120
        events at 512 samples). */
    constexpr int blocksPerBatch = 256;

    /** Sets the counter "perBlock": the timed CPU time of one block. */
    inline void reportPerBlock (benchmark::State& state, int blocksPerIteration)
    {
        const auto blocks = (double) state.iterations() * blocksPerIteration;
        state.counters["perBlock"] = benchmark::Counter (blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** Times blocksPerBatch calls of block per iteration; calls betweenBatches (a receiver
        draining its ring, say) after each batch with the timer paused, so that the pause is
        shared by the whole batch rather than added to every few blocks. */
    template <typename Block, typename BetweenBatches>
    void runBatches (benchmark::State& state, Block&& block, BetweenBatches&& betweenBatches)
    {
        for (auto _ : state)
        {
            for (int i = 0; i < blocksPerBatch; ++i)
                block();
            state.PauseTiming();
            betweenBatches();
            state.ResumeTiming();
        }
        reportPerBlock (state, blocksPerBatch);
    }

    /** runBatches with nothing to do between batches. */
    template <typename Block>
    void runBatches (benchmark::State& state, Block&& block)
    {
        for (auto _ : state)
            for (int i = 0; i < blocksPerBatch; ++i)
                block();
        reportPerBlock (state, blocksPerBatch);
    }
}
