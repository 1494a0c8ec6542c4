// The main of every benchmark program: one JUCE initialiser for the whole run, and a product
// folder of the run's own, so that no benchmark ever touches the real home folder or a folder
// another run (or a test) is using.
#include "core/PluginLogger.h"
#include "platform/ProductFolders.h"
#include "tests/support/ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Before anything can ask for the product folder.
    platform::setUserDataRootForTesting (getTestRunRoot().getChildFile ("default-data-root"));

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // The log is the last file open in the run's folder.
        PluginLogger::getInstance().shutdown();
    }
    getTestRunRoot().deleteRecursively();
    return 0;
}
