/*
 * One pass over the buffer gathers the sounding pitches, their range and the last event position,
 * from which key and duration follow.
 */
#include "llm/MusicContext.h"

#include "llm/MusicAnalyzer.h"

#include <algorithm>
#include <vector>

MusicContext buildMusicContext (const juce::MidiBuffer& buffer, double sampleRate, double tempo)
{
    MusicContext context;
    context.tempo = tempo;

    std::vector<int> pitches;
    int lastSample = 0;

    for (const auto event : buffer)
    {
        lastSample = std::max (lastSample, event.samplePosition);

        // The mask drops the channel, so 0x93 counts as 0x90; a note-on of velocity 0 means
        // note-off and adds no pitch.
        if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
        {
            const int pitch = event.data[1];
            pitches.push_back (pitch);
            context.lowestPitch = std::min (context.lowestPitch, pitch);
            context.highestPitch = std::max (context.highestPitch, pitch);
        }
    }

    if (sampleRate > 0.0)
        context.durationSeconds = lastSample / sampleRate;

    context.key = MusicAnalyzer::estimateKey (pitches);
    return context;
}
