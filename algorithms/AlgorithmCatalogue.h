#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The twelve algorithm classes of the generator. */
enum class AlgorithmClass
{
    shrinkExpand,
    bassFromChord,
    melodyVariationMarkov,
    melodyVariationY,
    chordMelodyShuffle,
    acidBass,
    chordGenerator,
    motifExtractor,
    chord2Melody,
    arranger,
    riffGenerator,
    drumPattern
};

/** What one algorithm class reports about itself. */
struct AlgorithmCatalogueEntry
{
    AlgorithmClass algorithmClass;
    const char* className;
    const char* id;
    const char* displayName;
    const char* shortName;
    const char* description;
    int numericTrait;
    bool flagTrait;
    int registrationOrder;   // position in the manager's registration, from 1; 0 = never registered
    // A generation's label and file name; {name} is the result's name ({dotted}: with dots for
    // underscores), {number} the generation's number and {id} the algorithm's id.
    const char* generationType;
    const char* generationFile;
};

/** The fixed texts and traits of every algorithm class, in one place: each class's getters return
    its entry, and the manager registers the classes in the entries' registration order.
    "drumpattern" is never registered: it lives only inside the band arranger.

    Constant data; any thread.
*/
class AlgorithmCatalogue
{
public:
    static constexpr int numClasses = 12;

    /** All twelve entries, in the manager's registration order (drum pattern last). */
    static const std::array<AlgorithmCatalogueEntry, numClasses>& getEntries() noexcept;

    static const AlgorithmCatalogueEntry& get (AlgorithmClass algorithmClass) noexcept;

    /** The entry with exactly this id (case-sensitive), or nullptr. */
    static const AlgorithmCatalogueEntry* findById (const juce::String& id) noexcept;

    struct GenerationNames
    {
        juce::String transformationType;
        juce::String filename;
    };

    /** The label and file name of a generation made by the algorithm with this id from a result of
        that name; an unknown id is labelled with itself. */
    static GenerationNames generationNames (const juce::String& id, const juce::String& resultName, const juce::String& number);
};
