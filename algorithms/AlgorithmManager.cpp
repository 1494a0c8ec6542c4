/*
 * Holds one instance of each algorithm in a map keyed by id and runs them on request. Both
 * constructors fill the map through registerAlgorithm, and the lookups rely on what it guarantees:
 * an entry holds a live algorithm. A run goes from id to entry, then to process under that entry's
 * lock, and ends by copying the results into outputs that carry the requested id. The map has no
 * lock of its own, so registration has to be finished before the first run starts.
 */
#include "algorithms/AlgorithmManager.h"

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
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "theory/SeededRandom.h"

AlgorithmManager::AlgorithmManager()
{
    registerAlgorithms();
}

AlgorithmManager::AlgorithmManager (std::vector<std::unique_ptr<BaseAlgorithm>> algorithms)
{
    for (auto& algorithm : algorithms)
        registerAlgorithm (std::move (algorithm));
}

AlgorithmManager::~AlgorithmManager() = default;

void AlgorithmManager::registerAlgorithms()
{
    // The eleven offered algorithms, in the catalogue's registration order (the drum patterns serve
    // only the band arranger).
    registerAlgorithm (std::make_unique<ShrinkExpandAlgorithm>());
    registerAlgorithm (std::make_unique<BassFromChordAlgorithm>());
    registerAlgorithm (std::make_unique<MelodyVariationMarkovAlgorithm>());
    registerAlgorithm (std::make_unique<MelodyVariationYAlgorithm>());
    registerAlgorithm (std::make_unique<ChordMelodyShuffleAlgorithm>());
    registerAlgorithm (std::make_unique<AcidBassAlgorithm>());
    registerAlgorithm (std::make_unique<ChordGeneratorAlgorithm>());
    registerAlgorithm (std::make_unique<MotifExtractorAlgorithm>());
    registerAlgorithm (std::make_unique<Chord2MelodyAlgorithm>());
    registerAlgorithm (std::make_unique<ArrangerAlgorithm>());
    registerAlgorithm (std::make_unique<RiffGeneratorAlgorithm>());
}

void AlgorithmManager::registerAlgorithm (std::unique_ptr<BaseAlgorithm> algorithm)
{
    // Null instances are dropped here, which is why findAlgorithm and runAlgorithm can use an
    // entry's algorithm without a check of their own.
    if (algorithm == nullptr)
        return;

    // The entry lives on the heap because a std::mutex can be neither copied nor moved.
    auto entry = std::make_unique<RegisteredAlgorithm>();
    // The id must be read before the move below, which leaves algorithm null.
    const auto id = algorithm->getId();
    entry->algorithm = std::move (algorithm);
    registry[id] = std::move (entry);
}

juce::StringArray AlgorithmManager::getRegisteredIds() const
{
    juce::StringArray ids;
    for (const auto& [id, entry] : registry)
        ids.add (id);
    return ids;
}

const BaseAlgorithm* AlgorithmManager::findAlgorithm (const juce::String& algorithmId) const
{
    const auto found = registry.find (algorithmId);
    return found != registry.end() ? found->second->algorithm.get() : nullptr;
}

int AlgorithmManager::readVariationCount (const juce::var& params)
{
    auto* object = params.getDynamicObject();
    // A var holding a function has no usable number, so it counts as 1 like a missing key. Other
    // values just convert: the text "3" gives 3, and 0 or -2 reach the algorithm as they are.
    if (object == nullptr || ! object->hasProperty ("variationCount") || params["variationCount"].isMethod())
        return 1;
    return (int) params["variationCount"];
}

std::vector<AlgorithmOutput> AlgorithmManager::runAlgorithm (const juce::String& sourcePath,
                                                             const juce::String& algorithmId,
                                                             const juce::var& params)
{
    const auto found = registry.find (algorithmId);
    if (found == registry.end())
    {
        PluginLogger::getInstance().debug ("AlgorithmManager: Unknown algorithm: " + algorithmId);
        return {};
    }

    auto& entry = *found->second;

    AlgorithmParams algorithmParams;
    algorithmParams.parameters = params;
    algorithmParams.seed = (juce::int64) makeAlgorithmSeed (sourcePath, entry.algorithm->getShortName(), 0);

    const auto outputFolder = getCacheFolder();
    const auto variationCount = readVariationCount (params);

    std::vector<AlgorithmResult> results;
    {
        // Only process needs the lock. The results are local to this call, so the copying and
        // pauses below must not make other runs of this id wait.
        const std::lock_guard<std::mutex> runGuard (entry.runLock);
        entry.algorithm->process (results, juce::File (sourcePath), outputFolder, algorithmParams, variationCount);
    }

    std::vector<AlgorithmOutput> outputs;
    outputs.reserve (results.size());
    for (const auto& result : results)
    {
        outputs.push_back ({ result.outputPath, algorithmId, result.name, result.success, result.errorMessage });
        if (! result.success)
            PluginLogger::getInstance().debug ("AlgorithmManager: " + result.errorMessage);

        // Failed results and the last one pause too: four results add 200 ms.
        juce::Thread::sleep (pauseAfterEachResultMs);
    }
    return outputs;
}
