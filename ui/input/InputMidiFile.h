#pragma once

#include "generator/MelvantaAudioProcessor.h"

#include <optional>

/** The one place where the input panels read a MIDI file into the input's events, so that the
    reader behind it can be exchanged without touching its callers. Message thread. */
namespace inputmidifile
{
    /** The file's notes at sample positions (its ticks at tempo and the processor's rate); an
        empty buffer for a file without notes; nothing for a file that cannot be read as MIDI
        (missing, truncated, not MIDI, or an unusable time format). */
    std::optional<juce::MidiBuffer> read (const MelvantaAudioProcessor& processor, const juce::File& file, double tempo);
}
