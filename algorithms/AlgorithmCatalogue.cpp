/*
 * Holds the fixed descriptions of the algorithm classes in one constant table and answers look-ups
 * on it by class or by id. generationNames builds on the id look-up and fills the placeholders of
 * the row's two templates with the values of one generation. The look-ups hand out references and
 * pointers into the table, which stay valid for the life of the program.
 */
#include "algorithms/AlgorithmCatalogue.h"

namespace
{
    using C = AlgorithmClass;

    // The values of a row follow the field order of AlgorithmCatalogueEntry. A row too many does
    // not compile, but a missing one does: it would be filled with null texts and the first class
    // value, so numClasses has to change together with the rows.
    const std::array<AlgorithmCatalogueEntry, AlgorithmCatalogue::numClasses> entries { {
        { C::shrinkExpand, "ShrinkExpandAlgorithm", "shrinkexpand", "Shrink or Expand", "ShrinkExpand",
          "Shorten or lengthen notes", 1, true, 1, "Shrink/Expand {dotted}", "ShrinkExpand_{name}-{number}.mid" },
        { C::bassFromChord, "BassFromChordAlgorithm", "bassfromchord", "Bass from Chord", "BassFromChord",
          "Extract bass notes from chord progressions", 3, false, 2, "Bass From Chord {name}", "BassFromChord_{name}-{number}.mid" },
        { C::melodyVariationMarkov, "MelodyVariationMarkovAlgorithm", "melodyvariationmarkov", "Melody Variation Markov", "MelodyVariationMarkov",
          "Introduce melody variations based on statistical analysis", 3, false, 3, "Variation Markov", "Variation_Markov-{number}.mid" },
        { C::melodyVariationY, "MelodyVariationYAlgorithm", "melodyvariationy", "Melody Variation Y", "MelodyVariationY",
          "Generate natural melodic variations inspired by your melodies", 3, false, 4, "Variation Y", "Variation_Y-{number}.mid" },
        { C::chordMelodyShuffle, "ChordMelodyShuffleAlgorithm", "chordmelodyshuffle", "Shuffle Chords, Melodies or Drums", "ChordMelodyShuffle",
          "Intelligently detects and shuffles chord progressions, melodic phrases, or drum patterns", 3, true, 5,
          "Shuffle", "Shuffle-{number}.mid" },
        { C::acidBass, "AcidBassAlgorithm", "acidbass", "Acid Pattern Generator", "AcidBass",
          "Generate TB-303 style acid basslines", 1, true, 6, "Acid Bass", "AcidBass_{number}.mid" },
        { C::chordGenerator, "ChordGeneratorAlgorithm", "chordgen", "Chord Generator", "ChordGen",
          "Generate chords from melody", 1, true, 7, "Chord Generator", "ChordGen_{number}.mid" },
        { C::motifExtractor, "MotifExtractorAlgorithm", "motifextractor", "Motif Extractor", "MotifExtract",
          "Extract and arrange musical motifs", 1, true, 8, "Motif Extractor", "MotifExtract_{number}.mid" },
        { C::chord2Melody, "Chord2MelodyAlgorithm", "chord2melody", "Chord to Melody", "Chord2Mel",
          "Generates melodic lines from chord progressions", 1, true, 9, "{id}", "generation_{number}.mid" },
        { C::arranger, "ArrangerAlgorithm", "arranger", "Band Arranger", "Band",
          "Generate a full band arrangement", 5, true, 10, "Band: {name}", "Band_{name}-{number}.mid" },
        { C::riffGenerator, "RiffGeneratorAlgorithm", "riffgenerator", "Riff Generator", "Riff",
          "Generate rhythmic chord-tone riffs", 5, true, 11, "{id}", "generation_{number}.mid" },
        { C::drumPattern, "DrumPatternAlgorithm", "drumpattern", "Drum Pattern", "Drums",
          "Generate drum patterns from library", 1, true, 0, "{id}", "generation_{number}.mid" },
    } };
}

const std::array<AlgorithmCatalogueEntry, AlgorithmCatalogue::numClasses>& AlgorithmCatalogue::getEntries() noexcept
{
    return entries;
}

const AlgorithmCatalogueEntry& AlgorithmCatalogue::get (AlgorithmClass algorithmClass) noexcept
{
    // Searches by the class stored in the row instead of using the enum value as an index, so the
    // rows need not follow the order of the enum.
    for (const auto& entry : entries)
        if (entry.algorithmClass == algorithmClass)
            return entry;

    // The assertion stops only debug builds; a release build goes on with the first row, so that
    // the returned reference is valid.
    jassertfalse;   // every class has an entry
    return entries.front();
}

const AlgorithmCatalogueEntry* AlgorithmCatalogue::findById (const juce::String& id) noexcept
{
    // The id is on the left so that juce::String compares the text; two plain char pointers would
    // compare addresses.
    for (const auto& entry : entries)
        if (id == entry.id)
            return &entry;
    return nullptr;
}

AlgorithmCatalogue::GenerationNames AlgorithmCatalogue::generationNames (const juce::String& id, const juce::String& resultName,
                                                                         const juce::String& number)
{
    const auto* entry = findById (id);
    // The fallbacks are templates too and pass through the same filling: an unknown id "abc" with
    // number 7 gives the label "abc" and the file "generation_7.mid".
    const juce::String type = entry != nullptr ? entry->generationType : "{id}";
    const juce::String file = entry != nullptr ? entry->generationFile : "generation_{number}.mid";

    // Takes the template by value and replaces one placeholder after another; one that the
    // template lacks changes nothing. For "shrinkexpand", the result "Half_Time" and number 3 give
    // "Shrink/Expand Half.Time" and "ShrinkExpand_Half_Time-3.mid". For "acidbass" the result's
    // name appears in neither text, so the number alone tells its files apart.
    const auto fill = [&] (juce::String text) {
        return text.replace ("{dotted}", resultName.replace ("_", "."))
            .replace ("{name}", resultName)
            .replace ("{number}", number)
            .replace ("{id}", id);
    };
    return { fill (type), fill (file) };
}
