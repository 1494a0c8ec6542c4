#pragma once

/** One transcribed note: where it starts and ends (in feature frames and in seconds), its MIDI
    pitch and how strongly the note posteriorgram carried it.

    A feature frame is 256 samples at 22050 Hz; frame t starts at t × 256 / 22050 seconds.
    A plain value, used on the transcription job's thread.
*/
struct NoteEvent
{
    static constexpr int numNoteBins = 88;
    static constexpr int lowestPitch = 21;   // note bin 0
    static constexpr int frameHopSamples = 256;
    static constexpr double featureSampleRate = 22050.0;

    /** The start time of a feature frame. */
    static constexpr double frameToSeconds (int frame) noexcept
    {
        return frame * (double) frameHopSamples / featureSampleRate;
    }

    double startTime = 0.0;    // seconds: startFrame × 256 / 22050
    double endTime = 0.0;      // seconds: endFrame × 256 / 22050
    int startFrame = 0;        // first frame of the note
    int endFrame = 0;          // frame at which the note ends (not part of it)
    int pitch = lowestPitch;   // MIDI pitch, 21..108
    double amplitude = 0.0;    // mean note posterior over the note's frames, 0..1
};
