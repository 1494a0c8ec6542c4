/*
 * Passes the file's full path and the tempo to the processor's reader and returns its result
 * unchanged.
 */
#include "ui/input/InputMidiFile.h"

namespace inputmidifile
{
    std::optional<juce::MidiBuffer> read (const MelvantaAudioProcessor& processor, const juce::File& file, double tempo)
    {
        return processor.tryLoadMidiFileToBuffer (file.getFullPathName(), tempo);
    }
}
