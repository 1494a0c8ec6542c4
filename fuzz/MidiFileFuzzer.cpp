// A MIDI file from outside (dropped, chosen, from the history or a chord reference), read the
// ways the plug-in reads one: the processor's loader, the chord-fit reference loader and an
// algorithm's own reading of its source file.
#include "FuzzSupport.h"

#include "algorithms/ShrinkExpandAlgorithm.h"
#include "generator/MelvantaAudioProcessor.h"
#include "theory/ChordFit.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    static auto* processor = new MelvantaAudioProcessor (PluginVariant::effect);   // lives as long as the process

    const auto file = fuzzsupport::getScratchFolder().getChildFile ("input.mid");
    if (! fuzzsupport::writeInput (file, data, size))
        return 0;

    processor->tryLoadMidiFileToBuffer (file.getFullPathName(), 120.0);
    loadChordFitData (file);

    // One variation: the reading and the writing of the output are what is tried here.
    const auto output = fuzzsupport::getScratchFolder().getChildFile ("out");
    output.createDirectory();
    ShrinkExpandAlgorithm algorithm;
    std::vector<AlgorithmResult> results;
    AlgorithmParams params;
    params.seed = 1;
    algorithm.process (results, file, output, params, 1);
    output.deleteRecursively();
    return 0;
}
