// The cost of one variation of every offered algorithm against the input's length: 8, 32 and 128
// bars of a four-voice take (a bass, two inner voices and a line over I-vi-IV-V), and a piece of
// about 5,000 notes in four tracks. Also the chord detection the chord-following algorithms run.
// Reports ms per variation ("msPerVariation") and the note count; nothing here should grow faster
// than the length times its log.
#include "algorithms/AcidBassAlgorithm.h"
#include "algorithms/ArrangerAlgorithm.h"
#include "algorithms/BassFromChordAlgorithm.h"
#include "algorithms/Chord2MelodyAlgorithm.h"
#include "algorithms/ChordGeneratorAlgorithm.h"
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "algorithms/MelodyVariationMarkovAlgorithm.h"
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "algorithms/MotifExtractorAlgorithm.h"
#include "algorithms/RiffGeneratorAlgorithm.h"
#include "algorithms/ShrinkExpandAlgorithm.h"
#include "bench/AlgorithmBenchSupport.h"
#include "theory/ChordDetector.h"

#include <functional>

namespace
{
    constexpr int pieceBars = 156;   // four voices of eighth notes: 4,992 notes

    /** bars of 4/4 at 480 ticks per quarter note, eighth notes in four voices over a turning
        progression, in one track or one track per voice. */
    juce::MidiFile makeTake (int bars, bool trackPerVoice)
    {
        const int voicings[4][4] = { { 36, 52, 55, 60 }, { 45, 52, 57, 64 }, { 41, 53, 57, 65 }, { 43, 50, 55, 62 } };
        std::array<juce::MidiMessageSequence, 4> voices;
        for (int bar = 0; bar < bars; ++bar)
        {
            for (int eighth = 0; eighth < 8; ++eighth)
            {
                for (int voice = 0; voice < 4; ++voice)
                {
                    // The line moves by step; the lower voices hold their chord tone.
                    const auto pitch = voicings[(bar / 2) % 4][voice] + (voice == 3 ? ((bar * 8 + eighth) * 5) % 7 : 0) + 12 * (voice == 3);
                    const auto start = (bar * 8 + eighth) * 240;
                    const auto velocity = 72 + 8 * voice + ((bar + eighth) % 5);
                    voices[(size_t) voice].addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) velocity), start);
                    voices[(size_t) voice].addEvent (juce::MidiMessage::noteOff (1, pitch), start + 200);
                }
            }
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence all;
        for (auto& voice : voices)
        {
            voice.updateMatchedPairs();
            if (trackPerVoice)
                file.addTrack (voice);
            else
                all.addSequence (voice, 0.0);
        }
        if (! trackPerVoice)
        {
            all.updateMatchedPairs();
            file.addTrack (all);
        }
        return file;
    }

    struct Offered
    {
        const char* id;
        std::function<std::unique_ptr<BaseAlgorithm>()> make;
        const char* parameters;
    };

    template <typename Algorithm>
    std::unique_ptr<BaseAlgorithm> make() { return std::make_unique<Algorithm>(); }

    const std::vector<Offered>& offered()
    {
        static const std::vector<Offered> all {
            { "shrinkexpand", make<ShrinkExpandAlgorithm>, R"({ "expansionFactor": "2" })" },
            { "bassfromchord", make<BassFromChordAlgorithm>, R"({ "pattern": "Walking" })" },
            { "melodyvariationmarkov", make<MelodyVariationMarkovAlgorithm>, "{}" },
            { "melodyvariationy", make<MelodyVariationYAlgorithm>, "{}" },
            { "chordmelodyshuffle", make<ChordMelodyShuffleAlgorithm>, R"({ "keepEnd": "false" })" },
            { "acidbass", make<AcidBassAlgorithm>, "{}" },
            { "chordgen", make<ChordGeneratorAlgorithm>, "{}" },
            { "motifextractor", make<MotifExtractorAlgorithm>, "{}" },
            { "chord2melody", make<Chord2MelodyAlgorithm>, R"({ "source": "Generated", "phrasing": "Natural" })" },
            { "arranger", make<ArrangerAlgorithm>, R"({ "inputType": "Melody" })" },
            { "arranger-chords", make<ArrangerAlgorithm>, R"({ "inputType": "Chords" })" },
            { "arranger-song", make<ArrangerAlgorithm>, R"({ "structure": "Song" })" },
            { "riffgenerator", make<RiffGeneratorAlgorithm>, "{}" },
        };
        return all;
    }

    void variationCost (benchmark::State& state, const Offered& offer, int bars)
    {
        const auto input = makeTake (bars, bars == pieceBars);
        algorithm_bench::BenchFiles files (juce::String ("bench-scaling-") + offer.id, input);
        const AlgorithmParams params { juce::JSON::parse (offer.parameters), 11 };
        const auto algorithm = offer.make();
        const int variations = 2;

        double computeMs = 0.0;
        juce::int64 made = 0;
        for (auto _ : state)
        {
            const auto started = std::chrono::steady_clock::now();
            std::vector<AlgorithmResult> results;
            algorithm->process (results, files.source, files.outputFolder, params, variations);
            computeMs += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();

            state.PauseTiming();
            // The arranger makes one arrangement of several tracks: that is its variation.
            made += juce::String (offer.id).startsWith ("arranger") ? 1 : (juce::int64) results.size();
            for (const auto& result : results)
                juce::File (result.outputPath).deleteFile();
            state.ResumeTiming();
        }

        int notes = 0;
        for (int t = 0; t < input.getNumTracks(); ++t)
            for (const auto* holder : *input.getTrack (t))
                notes += holder->message.isNoteOn() ? 1 : 0;
        state.counters["notes"] = notes;
        state.counters["msPerVariation"] = computeMs / (double) std::max<juce::int64> (1, made);
    }

    void chordDetectionCost (benchmark::State& state, int bars)
    {
        const auto input = makeTake (bars, false);
        const auto notes = fromJuce (*input.getTrack (0), 480).notes;
        for (auto _ : state)
        {
            auto segments = detectChordSegments (notes, 480, bars * 1920);
            benchmark::DoNotOptimize (segments.data());
        }
        state.counters["notes"] = (double) notes.size();
    }

    // Registered at start-up: the cases are made from the table of offered algorithms.
    const bool registered = [] {
        for (const auto bars : { 8, 32, 128, pieceBars })
        {
            const auto length = bars == pieceBars ? juce::String ("piece") : juce::String (bars) + "bars";
            for (const auto& offer : offered())
                benchmark::RegisterBenchmark ((juce::String (offer.id) + "/" + length).toRawUTF8(),
                                              [&offer, bars] (benchmark::State& state) { variationCost (state, offer, bars); })
                    ->Unit (benchmark::kMillisecond)
                    ->MinTime (0.2);
            benchmark::RegisterBenchmark (("chorddetection/" + length).toRawUTF8(),
                                          [bars] (benchmark::State& state) { chordDetectionCost (state, bars); })
                ->Unit (benchmark::kMillisecond)
                ->MinTime (0.2);
        }
        return true;
    }();
}
