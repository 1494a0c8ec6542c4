#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One generation: the MIDI one algorithm run (or another producer) made, with how it was made,
    where it is routed and how it loops. A plain value, copied and moved as a whole; moving leaves
    the source with empty texts, empty MIDI and a void parameter var.

    Built on worker threads and handed to the message thread by value; any thread, no sharing.
*/
struct Generation
{
    juce::String id;                   // 32 lower-case hex digits, no separators
    juce::String filename;             // the name it is exported or dragged out under
    juce::MidiBuffer midi;             // events at sample positions from the start, at sampleRateHz
    juce::String transformationType;   // display text of how it was made
    juce::String algorithmName;        // the algorithm id or another source tag
    juce::var parameters;              // the parameter object it was made with
    bool isFavorite = false;
    juce::int64 timestamp = juce::Time::currentTimeMillis();   // ms since 1970
    double generationTempo = 120.0;                            // BPM that belongs with midi
    double sampleRateHz = 44100.0;
    juce::String targetReceiverUuid;   // empty: the generator's own MIDI output
    bool isSelectedForPlay = false;
    double loopStartTime = 0.0;   // seconds; a loop holds only when loopEndTime > loopStartTime
    double loopEndTime = 0.0;
};
