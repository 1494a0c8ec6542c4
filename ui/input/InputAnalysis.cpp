/*
 * Pairs the note-ons and note-offs of a loop into notes measured in ticks, and works out the
 * padded length of a take. collectLoopNotes walks the events once in time order, keeps open notes
 * in a map by pitch and writes a note out when its end arrives. Whatever is still open afterwards
 * is closed at the loop's end.
 */
#include "ui/input/InputAnalysis.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace inputanalysis
{
    namespace
    {
        // At 0.5 seconds per beat, 0.25 seconds give 0.25 / 0.5 * 480 = 240 ticks. secondsPerBeat
        // must not be 0, since it is the divisor.
        int toTicks (double seconds, double secondsPerBeat)
        {
            // nearbyint rounds half to even in the default rounding mode.
            return (int) std::nearbyint (seconds / secondsPerBeat * ticksPerQuarter);
        }

        struct HeldNote
        {
            double startSeconds = 0.0;
            int velocity = 100;
        };
    }

    std::vector<MidiNote> collectLoopNotes (const juce::MidiBuffer& loopMidi, double sampleRate,
                                            double secondsPerBeat, double loopLengthSeconds)
    {
        const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        std::unordered_map<int, HeldNote> held;
        std::vector<MidiNote> notes;

        const auto addNote = [&] (int pitch, const HeldNote& start, double durationSeconds) {
            MidiNote note;
            note.pitch = pitch;
            note.startTick = toTicks (start.startSeconds, secondsPerBeat);
            // A note shorter than half a tick would round to 0, so its length is raised to one
            // tick.
            note.durationTicks = juce::jmax (1, toTicks (durationSeconds, secondsPerBeat));
            note.velocity = start.velocity;
            note.channel = 0;
            notes.push_back (note);
        };

        for (const auto metadata : loopMidi)
        {
            const auto message = metadata.getMessage();
            if (message.getChannel() == 10)
                continue;

            const auto t = metadata.samplePosition / rate;
            const auto pitch = message.getNoteNumber();

            if (message.isNoteOn())   // velocity above 0
            {
                // The key is the pitch alone, so equal pitches on different channels share one
                // entry and the later start replaces the earlier one.
                held[pitch] = { t, message.getVelocity() };
            }
            else if (message.isNoteOff())   // also a note-on with velocity 0
            {
                const auto found = held.find (pitch);
                if (found == held.end())
                    continue;

                addNote (pitch, found->second, juce::jmax (t - found->second.startSeconds, 0.0));
                held.erase (found);
            }
        }

        // Held to the end of the loop: ordered by pitch so that the result does not depend on
        // the hash map's order.
        std::vector<int> stillHeld;
        for (const auto& entry : held)
            stillHeld.push_back (entry.first);
        std::sort (stillHeld.begin(), stillHeld.end());

        for (const auto pitch : stillHeld)
        {
            const auto& start = held[pitch];
            addNote (pitch, start, juce::jmax (loopLengthSeconds - start.startSeconds, 0.01));
        }

        return notes;
    }

    double paddedTakeSeconds (double lengthSeconds, double recordingTempo)
    {
        // At 120 beats per minute a unit is 1 second: 3.2 seconds become 4 + 1 = 5, and exactly 4
        // seconds also become 5.
        const auto unit = 2.0 * 60.0 / (recordingTempo > 0.0 ? recordingTempo : 120.0);
        return std::ceil (lengthSeconds / unit) * unit + unit;
    }
}
