#pragma once

#include "algorithms/BaseAlgorithm.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** The registry of the algorithms that can be run by id: one instance of every algorithm class
    that exists, keyed by its id. The generator's processor owns one, filled in its constructor.

    runAlgorithm is called on the run pipeline's worker threads, several at once. The registry is
    built in the constructor and only read afterwards, so lookups take no lock. Each instance has
    its own run lock, held for the whole of one process call: runs of one id wait for each other,
    runs of different ids proceed in parallel. The lock is scoped, so an exception that escapes an
    algorithm releases it on its way to the caller (the manager itself catches nothing).

    Every result costs a fixed 50 ms pause on the calling thread after the algorithm has returned,
    outside the run lock.
*/
class AlgorithmManager
{
public:
    /** Registers one instance of every algorithm class that exists, in the catalogue's order. */
    AlgorithmManager();

    /** Registers exactly these instances under their own ids (a later one replaces an earlier one
        of the same id). For tests that need an algorithm of their own; never give such an
        instance a real id. */
    explicit AlgorithmManager (std::vector<std::unique_ptr<BaseAlgorithm>> algorithms);

    ~AlgorithmManager();

    /** Runs one algorithm on one source file with a fresh seed, writing into the cache folder;
        one output per variation attempted, in the algorithm's order. An id that is not
        registered (the comparison is exact) gives an empty list and a DEBUG line. */
    std::vector<AlgorithmOutput> runAlgorithm (const juce::String& sourcePath,
                                               const juce::String& algorithmId,
                                               const juce::var& params);

    /** The registered ids in string order. */
    juce::StringArray getRegisteredIds() const;

    /** The registered instance, for inspection only (runs go through runAlgorithm), or nullptr. */
    const BaseAlgorithm* findAlgorithm (const juce::String& algorithmId) const;

    /** "variationCount" of a parameter object, by the var's integer conversion and unclamped;
        1 when params is no object or lacks the key. */
    static int readVariationCount (const juce::var& params);

    static constexpr int pauseAfterEachResultMs = 50;

private:
    struct RegisteredAlgorithm
    {
        std::unique_ptr<BaseAlgorithm> algorithm;
        std::mutex runLock;
    };

    void registerAlgorithms();
    void registerAlgorithm (std::unique_ptr<BaseAlgorithm> algorithm);

    std::map<juce::String, std::unique_ptr<RegisteredAlgorithm>> registry;

    JUCE_DECLARE_NON_COPYABLE (AlgorithmManager)
};
