/*
 * Turns the chords of a file into bass lines: process stores the parameters in members, then makes
 * each variation with a random generator of its own. Inside a track the path runs from notes to
 * chord spans, pattern line, register, humanising and bends, each stage working on what the one
 * before left. The settings must be in place before the first variation, because transformTrack
 * takes them from the members. One generator serves all tracks of a variation, so the draws made
 * for one track shift those of the next.
 */
#include "algorithms/BassFromChordAlgorithm.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmVariation.h"
#include "algorithms/ChordSpan.h"
#include "algorithms/TickResolution.h"
#include "core/OutputMidiPath.h"
#include "core/PluginLogger.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    const auto& entry() { return AlgorithmCatalogue::get (AlgorithmClass::bassFromChord); }

    // Odd, so its products with different variation numbers stay distinct modulo 2^64 and no two
    // variations start from the same value.
    constexpr juce::uint64 variationSeedStep = 0x9E3779B97F4A7C15ull;
    // Pitch bend values have 14 bits, with 8192 meaning no bend. The arithmetic below counts 4096
    // per semitone, which fits a receiver whose bend range is two semitones each way.
    constexpr int bendCentre = 8192;
    constexpr int bendMaximum = 16383;

    /** The integer its leading digits spell, after optional blanks and one sign; 0 without digits.
        Saturates instead of wrapping, so a long digit string cannot overflow. */
    int parseLeadingInt (const juce::String& text)
    {
        auto p = text.getCharPointer();
        while (*p == ' ' || *p == '\t')
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        juce::int64 value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // The cap is one above the largest int so that a negative number can still reach the
            // smallest int. Once there, further digits leave it unchanged. "-12abc" gives -12 and
            // "75%" gives 75.
            value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
            ++p;
        }

        value = negative ? -value : value;
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
    }

    BassChordInfo makeSpan (const std::vector<MidiNote>& notes, int startTick, int endTick, int root)
    {
        BassChordInfo span;
        span.startTick = startTick;
        span.endTick = endTick;
        span.root = root;

        for (const auto& note : notes)
        {
            // A note belongs to a span by its start alone, the end excluded: with spans 0 to 960
            // and 960 to 1920, a note at 960 counts only for the second. The longest duration is
            // kept whole, even when it runs past the span's end.
            if (note.startTick >= startTick && note.startTick < endTick)
            {
                span.notes.push_back (note);
                span.longestDurationTicks = std::max (span.longestDurationTicks, note.durationTicks);
            }
        }
        return span;
    }
}

juce::String BassFromChordAlgorithm::getId() const { return entry().id; }
juce::String BassFromChordAlgorithm::getName() const { return entry().displayName; }
juce::String BassFromChordAlgorithm::getShortName() const { return entry().shortName; }
juce::String BassFromChordAlgorithm::getDescription() const { return entry().description; }
int BassFromChordAlgorithm::getNumericTrait() const { return entry().numericTrait; }
bool BassFromChordAlgorithm::getFlagTrait() const { return entry().flagTrait; }

int BassFromChordAlgorithm::parsePatternNumber (const juce::String& patternText)
{
    if (patternText == "Walking")
        return 1;
    if (patternText == "Lowest")
        return 2;
    if (patternText == "Rolling")
        return 3;
    if (patternText == "Rolling 8th")
        return 3;
    if (patternText == "Rolling 16th")
        return 4;
    if (patternText == "Velmor Style")
        return 5;
    if (patternText == "Pitch Bender")
        return 6;
    return 0;
}

juce::String BassFromChordAlgorithm::getPatternLogName (int patternNumber)
{
    switch (patternNumber)
    {
        case 1: return "Walking";
        case 2: return "Lowest";
        case 3: return "Roll-8th";
        case 4: return "Roll-16th";
        case 5: return "Velmor";
        case 6: return "PitchBend";
        default: return "Root";
    }
}

void BassFromChordAlgorithm::process (std::vector<AlgorithmResult>& results,
                                      const juce::File& sourceFile,
                                      const juce::File& outputFolder,
                                      const AlgorithmParams& params,
                                      int variationCount)
{
    results.clear();

    const auto requestedSeed = params.seed != 0 ? (juce::uint64) params.seed
                                                : makeAlgorithmSeed (sourceFile.getFullPathName(), entry().shortName, 0);
    const auto baseSeed = SeededRandom (requestedSeed).getSeed();

    const auto& parameters = params.parameters;
    const auto patternText = hasParameter (parameters, "pattern") ? parameters["pattern"].toString() : juce::String();
    patternNumber = parsePatternNumber (patternText);
    density = hasParameter (parameters, "density") ? parameters["density"].toString().getDoubleValue() / 100.0 : 0.5;
    octave = hasParameter (parameters, "octave") ? parseLeadingInt (parameters["octave"].toString()) : 1;
    octaveEnabled = hasParameter (parameters, "octaveEnabled") ? parameters["octaveEnabled"].toString() == "true" : true;

    PluginLogger::getInstance().debug ("BassFromChord: pattern=" + juce::String (patternNumber) + " density=" + juce::String (density)
                                       + " octave=" + juce::String (octave) + " octaveEnabled=" + (octaveEnabled ? "true" : "false")
                                       + " variations=" + juce::String (variationCount));

    slideDensity = hasParameter (parameters, "slideDensity") ? parseLeadingInt (parameters["slideDensity"].toString()) : -1;

    const auto chords = readPrecomputedChords (parameters);
    chordTempo = chords.chordTempo;
    // Members outlive a run, so the windows of an earlier one have to go before new ones are
    // added.
    chordWindows.clear();
    for (const auto& segment : chords.segments)
        chordWindows.emplace_back (segment.startTime, segment.endTime);
    if (parameters["precomputedChords"].isArray())
        PluginLogger::getInstance().debug ("BassFromChord: Loaded " + juce::String ((int) chordWindows.size())
                                           + " precomputed chord boundaries");

    const auto alternateRolling = patternText == "Rolling";

    for (int i = 1; i <= variationCount; ++i)
    {
        // Odd variations play eighths, even ones sixteenths. The member must change before the
        // call below, which uses it both for the name and for the line.
        if (alternateRolling)
            patternNumber = i % 2 == 1 ? 3 : 4;

        // Seeding from the number rather than from where the last variation stopped means that
        // variation 3 starts the same whether 3 or 10 are requested.
        SeededRandom random (baseSeed ^ ((juce::uint64) i * variationSeedStep));
        results.push_back (generateVariation (sourceFile, outputFolder, getPatternLogName (patternNumber), random));
    }
}

AlgorithmResult BassFromChordAlgorithm::generateVariation (const juce::File& sourceFile, const juce::File& outputFolder,
                                                           const juce::String& logName, SeededRandom& random)
{
    AlgorithmResult result;
    result.name = logName;

    AlgorithmVariation::Rules rules { "BassFromChord" };
    rules.minimumTicksPerQuarter = TickResolution::minimumTicksPerQuarter;
    rules.unsupportedMessage = TickResolution::unsupportedMessage;

    AlgorithmVariation::run (result, sourceFile, rules, [&] (const AlgorithmVariation::Input& input, AlgorithmResult& r) {
        const auto ppq = input.ticksPerQuarter;
        const auto output = transformEachTrack (input.midi, ppq, [&] (const juce::MidiMessageSequence& track, int) {
            return transformTrack (track, ppq, random);
        });

        const auto target = makeOutputMidiPath (outputFolder, afterLastBackslash (sourceFile), entry().shortName, logName);
        const auto error = AlgorithmVariation::writeOutput (output, target, r);
        if (error.isEmpty())
            PluginLogger::getInstance().debug ("BassFromChord: Created " + logName + " at " + target.getFileName());
        return error;
    });

    if (result.errorMessage.startsWith ("Exception: "))
        PluginLogger::getInstance().debug ("BassFromChord error: " + result.errorMessage.fromFirstOccurrenceOf ("Exception: ", false, false));
    return result;
}

juce::MidiMessageSequence BassFromChordAlgorithm::transformTrack (const juce::MidiMessageSequence& track, int ppq, SeededRandom& random)
{
    auto noteTrack = fromJuce (track, ppq);
    if (noteTrack.hasDrumChannel)
        return track;

    std::vector<BassChordInfo> spans;
    // The source of the spans is chosen per track: a track in which no window holds a note start
    // falls back to the detector, so one file can mix both.
    if (! chordWindows.empty())
    {
        spans = collectWindowSpans (noteTrack.notes, ppq, chordWindows, chordTempo);
        PluginLogger::getInstance().debug ("BassFromChord: Using " + juce::String ((int) spans.size()) + " precomputed chord boundaries");
    }
    if (spans.empty())
        spans = detectChordBoundaries (noteTrack.notes, ppq);
    if (spans.empty())
        return track;

    // The order matters. placeOctave moves the line as a whole, humanise may then move single
    // notes by an octave, and the bends come last because their direction follows from the final
    // distance between neighbouring notes.
    auto bass = BassPatterns::generate (spans, patternNumber, density, ppq, octaveEnabled, random);

    if (octaveEnabled)
        placeOctave (bass, octave);
    humanise (bass, patternNumber, random);

    // New bends join the track's own, which stay. Both functions still read the line, so it may be
    // moved into noteTrack only after them.
    if (patternNumber == 5)
        addVelmorSlides (bass, slideDensity, density, ppq, random, noteTrack.pitchBends);
    if (patternNumber == 6)
        addPitchBenderBends (bass, density, noteTrack.pitchBends);

    noteTrack.notes = std::move (bass);
    return toJuce (noteTrack);
}

std::vector<BassChordInfo> BassFromChordAlgorithm::collectWindowSpans (const std::vector<MidiNote>& notes, int ppq,
                                                                       const std::vector<std::pair<double, double>>& windows,
                                                                       double tempo)
{
    std::vector<BassChordInfo> spans;
    for (const auto& [startSeconds, endSeconds] : windows)
    {
        // Only the times of a window are used. Root -1 lies outside 0 to 11, so analyzeChordTones
        // gets no hint and looks for the root among the notes.
        auto span = makeSpan (notes, precomputedChordTick (startSeconds, tempo, ppq), precomputedChordTick (endSeconds, tempo, ppq), -1);
        if (! span.notes.empty())
            spans.push_back (std::move (span));
    }
    return spans;
}

std::vector<BassChordInfo> BassFromChordAlgorithm::detectChordBoundaries (const std::vector<MidiNote>& notes, int ppq)
{
    std::vector<BassChordInfo> spans;
    for (const auto& chord : detectChordSpans (notes, ppq, 0))
    {
        auto span = makeSpan (notes, chord.startTick, chord.endTick, chord.root);
        if (! span.notes.empty())
            spans.push_back (std::move (span));
    }
    return spans;
}

void BassFromChordAlgorithm::placeOctave (std::vector<MidiNote>& notes, int octaveNumber)
{
    if (notes.empty())
        return;

    const auto lowest = std::min_element (notes.begin(), notes.end(),
                                          [] (const MidiNote& a, const MidiNote& b) { return a.pitch < b.pitch; })
                            ->pitch;
    // Example: lowest pitch 52 and octave 1 give (1 - 4 + 2) * 12 = -12, so 52 becomes 40. One
    // shift for all notes keeps the intervals, except where the limit cuts in. The sum needs 64
    // bits because octaveNumber can be as large as an int allows.
    const auto shift = ((juce::int64) octaveNumber - lowest / 12 + 2) * 12;

    for (auto& note : notes)
        note.pitch = (int) juce::jlimit<juce::int64> (0, 127, note.pitch + shift);
}

void BassFromChordAlgorithm::humanise (std::vector<MidiNote>& notes, int pattern, SeededRandom& random)
{
    if (notes.empty())
        return;

    // The Rolling patterns alternate octaves on purpose; a jump would break the figure.
    const auto jumpChance = pattern == 3 || pattern == 4 ? 0.0 : 0.1 + 0.2 * random.nextDouble();
    const auto spread = random.nextInt (0, 11);

    for (auto& note : notes)
    {
        // This draw is made even when the chance is 0; the one for the direction follows only when
        // a note jumps. A jump out of range is dropped, not turned round: 36 going down would be
        // 24, below 28, so it stays 36.
        if (jumpChance > random.nextDouble())
        {
            const auto candidate = random.nextDouble() < 0.5 ? note.pitch - 12 : note.pitch + 12;
            if (candidate >= BassPatterns::lowestBassPitch && candidate <= BassPatterns::highestBassPitch)
                note.pitch = candidate;
        }
        note.velocity = juce::jlimit (40, 127, note.velocity + random.nextInt (-(10 + spread), 11 + spread));
    }
}

void BassFromChordAlgorithm::addVelmorSlides (const std::vector<MidiNote>& notes, int slides, double lineDensity, int ppq,
                                              SeededRandom& random, std::vector<PitchBendEvent>& bends)
{
    if (notes.size() < 2)
        return;

    // A slide density of 50 gives 0.5 * 0.6 = 0.3; a negative one with a line density of 0.5 gives
    // 0.5 * 0.3 + 0.3 = 0.45.
    const auto chance = slides >= 0 ? (float) slides / 100.0f * 0.6f : (float) (lineDensity * 0.3 + 0.3);
    const auto slideTicks = ppq / 4;

    for (size_t n = 1; n < notes.size(); ++n)
    {
        const auto& previous = notes[n - 1];
        const auto& note = notes[n];
        if (std::abs (note.pitch - previous.pitch) < 7)
            continue;
        if (! ((double) chance > random.nextDouble()))
            continue;

        auto startTick = note.startTick;
        const auto preBend = random.nextDouble() < 0.5;
        const auto amount = random.nextDouble() < 0.5 ? 2 : 1;
        // The bend points back towards the previous pitch, so down after an upward leap. Bends of
        // -2, -1, 1 and 2 semitones become 0, 4096, 12288 and 16384; the last is one above the
        // maximum, which is why the events are limited.
        const auto direction = note.pitch > previous.pitch ? -1 : 1;
        const auto bent = (direction * amount + 2) * 4096;

        // A pre-bend starts early at the bent value and reaches the centre on the note's start;
        // the other kind leaves the centre there. At 480 ticks per quarter, a pre-bend has events
        // 120 and 60 ticks before the note and one on it.
        const auto first = preBend ? bent : bendCentre;
        const auto last = preBend ? bendCentre : bent;
        if (preBend)
            startTick -= slideTicks;
        if (startTick < 0)
            continue;

        bends.push_back ({ startTick, note.channel, std::min (first, bendMaximum) });
        bends.push_back ({ startTick + slideTicks / 2, note.channel, juce::jlimit (0, bendMaximum, (first + last) / 2) });
        bends.push_back ({ startTick + slideTicks, note.channel, std::min (last, bendMaximum) });
        // Only the bend away ends off centre. Without this return it would carry on into whatever
        // the channel plays next.
        if (! preBend)
            bends.push_back ({ startTick + slideTicks + ppq / 8, note.channel, bendCentre });
    }
}

void BassFromChordAlgorithm::addPitchBenderBends (const std::vector<MidiNote>& notes, double lineDensity, std::vector<PitchBendEvent>& bends)
{
    for (size_t j = 0; j < notes.size(); ++j)
    {
        const auto& note = notes[j];
        const auto next = j + 1 < notes.size() ? notes[j + 1].pitch : (note.pitch < 48 ? note.pitch + 2 : note.pitch - 2);
        // Example: at density 0.5 a next note 3 semitones higher counts as 2, so the value is 8192
        // + 2 * 4096 * 0.5 = 12288. At density 1 it would be 16384 and is limited to 16383.
        const auto semitones = juce::jlimit (-2, 2, next - note.pitch);
        // In doubles, so that an oversized density saturates instead of overflowing an int.
        const auto bentValue = juce::jlimit (0.0, (double) bendMaximum, bendCentre + std::trunc (semitones * 4096 * lineDensity));

        // A note shorter than 10 ticks bends at its start rather than before it (or before tick 0).
        const auto bendTick = std::max (note.startTick, note.startTick + note.durationTicks - 10);
        // The centre event also ends the bend of the note before. It is added first, so that it
        // precedes the bend when a short note puts both on one tick.
        bends.push_back ({ note.startTick, note.channel, bendCentre });
        bends.push_back ({ bendTick, note.channel, (int) bentValue });
    }
}
