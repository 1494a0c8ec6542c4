#pragma once

#include "algorithms/BaseAlgorithm.h"

#include <atomic>
#include <functional>
#include <stdexcept>

/** An algorithm for tests that need one of their own: it records what it was called with and does
    what the test tells it to. Its ids start with "test-", which no real algorithm uses. */
class ScriptedAlgorithm : public BaseAlgorithm
{
public:
    using Script = std::function<void (std::vector<AlgorithmResult>&, const juce::File& source, const juce::File& outputFolder,
                                       const AlgorithmParams&, int variationCount)>;

    ScriptedAlgorithm (juce::String idToUse, Script scriptToRun)
        : id (std::move (idToUse)), script (std::move (scriptToRun)) {}

    juce::String getId() const override { return id; }
    juce::String getName() const override { return "Scripted " + id; }
    juce::String getShortName() const override { return "Scripted"; }
    juce::String getDescription() const override { return "Does what the test says"; }
    int getNumericTrait() const override { return 1; }
    bool getFlagTrait() const override { return false; }

    void process (std::vector<AlgorithmResult>& results, const juce::File& source, const juce::File& outputFolder,
                  const AlgorithmParams& params, int variationCount) override
    {
        ++calls;
        lastSeed = params.seed;
        lastVariationCount = variationCount;
        lastSource = source.getFullPathName();
        lastOutputFolder = outputFolder.getFullPathName();
        if (script)
            script (results, source, outputFolder, params, variationCount);
    }

    std::atomic<int> calls { 0 };
    std::atomic<juce::int64> lastSeed { 0 };
    std::atomic<int> lastVariationCount { -1 };
    juce::String lastSource, lastOutputFolder;   // read after the run ended

private:
    juce::String id;
    Script script;
};

/** A result list of successes and failures, named "v1", "v2", ... */
inline void appendResults (std::vector<AlgorithmResult>& results, std::initializer_list<bool> successes)
{
    int index = 0;
    for (auto success : successes)
    {
        AlgorithmResult result;
        result.name = "v" + juce::String (++index);
        result.success = success;
        if (! success)
            result.errorMessage = "variation " + juce::String (index) + " broke";
        results.push_back (result);
    }
}
