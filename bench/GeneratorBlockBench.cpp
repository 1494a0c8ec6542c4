// The generator's block callback at 512 samples and 44.1 kHz and at 64 samples and 48 kHz: idle,
// recording a played part, playing one generation of that density into a receiver's slot, and
// with five such live clips, one per slot.
#include "bench/BlockBenchSupport.h"
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    class TransportHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (block_bench::tempo);
            info.setPpqPosition (ppq);
            return info;
        }

        bool playing = false;
        double ppq = 0.0;
    };

    enum class Scenario
    {
        idle,
        recording,
        oneSlot,
        fiveLiveSlots
    };

    void runScenario (benchmark::State& state, Scenario scenario)
    {
        // The registry file and the log of this case alone.
        const ScopedDataRoot dataRoot;
        const auto format = block_bench::formatOf (state);

        SharedRegistry receivers;
        for (int i = 0; i < 5; ++i)
            receivers.registerSlot ("Bench " + juce::String (i), "bench-" + juce::String (i), true);

        MelvantaAudioProcessor processor (PluginVariant::effect);
        TransportHead head;
        processor.setPlayHead (&head);
        processor.setAutoRecordOnPlay (scenario == Scenario::recording);
        processor.setRateAndBufferSizeDetails (format.rate, format.blockSize);
        processor.prepareToPlay (format.rate, format.blockSize);
        head.playing = scenario != Scenario::idle;

        if (scenario == Scenario::oneSlot)
            processor.armGenerationForSlot (block_bench::makePart (format.rate), block_bench::tempo, block_bench::partSeconds, 0, "bench");

        if (scenario == Scenario::fiveLiveSlots)
        {
            processor.setLiveModeEnabled (true);
            for (int slot = 0; slot < 5; ++slot)
                processor.toggleLiveClip ({ "clip" + juce::String (slot), block_bench::makePart (format.rate, slot * 2 - 4, slot + 1),
                                            block_bench::tempo, block_bench::partSeconds, slot });
        }

        const auto input = block_bench::cutIntoBlocks (block_bench::makePart (format.rate), format);
        juce::AudioBuffer<float> audio (2, format.blockSize);
        juce::MidiBuffer midi, drained;
        midi.ensureSize (4096);
        drained.ensureSize (65536);
        const auto beatsPerBlock = format.blockSize / format.rate * block_bench::tempo / 60.0;
        size_t next = 0;
        juce::int64 events = 0;   // recorded, or sent into the slots

        const auto block = [&] {
            audio.clear();
            midi.clear();
            if (scenario == Scenario::recording)
            {
                midi.addEvents (input[next], 0, -1, 0);
                events += input[next].getNumEvents();
                next = next + 1 < input.size() ? next + 1 : 0;
            }
            processor.processBlock (audio, midi);
            head.ppq += beatsPerBlock;
            benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        };
        const auto drain = [&] {
            // The receivers drain their rings, as the receiver plug-ins would, once a batch.
            for (int slot = 0; slot < 5; ++slot)
            {
                drained.clear();
                receivers.ReadMidi (slot, drained);
                events += drained.getNumEvents();
            }
        };

        // One batch untimed first: the generation starts, and each receiver's first read after
        // its claim drops what its ring held.
        for (int i = 0; i < block_bench::blocksPerBatch; ++i)
            block();
        drain();
        events = 0;

        block_bench::runBatches (state, block, drain);

        const auto playsIntoSlots = scenario == Scenario::oneSlot || scenario == Scenario::fiveLiveSlots;
        if (playsIntoSlots && events == 0)
            state.SkipWithError ("nothing reached the receivers' slots");
        if (scenario != Scenario::idle)
            state.counters["eventsPerBlock"] = (double) events / ((double) state.iterations() * block_bench::blocksPerBatch);

        processor.setPlayHead (nullptr);
    }
}

static void generatorIdle (benchmark::State& s) { runScenario (s, Scenario::idle); }
static void generatorRecording (benchmark::State& s) { runScenario (s, Scenario::recording); }
static void generatorIntoOneSlot (benchmark::State& s) { runScenario (s, Scenario::oneSlot); }
static void generatorFiveLiveSlots (benchmark::State& s) { runScenario (s, Scenario::fiveLiveSlots); }

// A take's first 30 s: what recording costs a block changes as the take fills its capture, so
// the case always records the same length (and repeats, rather than running longer).
static void addTakeOf30Seconds (benchmark::internal::Benchmark* b, double rate, int blockSize)
{
    const auto batches = (int) std::ceil (30.0 * rate / blockSize / block_bench::blocksPerBatch) - 1;   // less the untimed one
    b->Name ("generatorRecording")->ArgNames ({ "rate", "block" })->Args ({ (int64_t) rate, blockSize })->Iterations (batches);
}

BENCHMARK (generatorIdle)->Apply (block_bench::addFormats);
BENCHMARK (generatorRecording)->Apply ([] (auto* b) { addTakeOf30Seconds (b, 44100.0, 512); });
BENCHMARK (generatorRecording)->Apply ([] (auto* b) { addTakeOf30Seconds (b, 48000.0, 64); });
BENCHMARK (generatorIntoOneSlot)->Apply (block_bench::addFormats);
BENCHMARK (generatorFiveLiveSlots)->Apply (block_bench::addFormats);
