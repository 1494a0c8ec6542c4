#pragma once

/** The thresholds with which NoteEventBuilder turns posteriorgrams into notes.

    The transcription engine sets the first three from the user's sensitivities before every
    conversion; energyToleranceFrames stays at its initial value. A plain value, any thread.
*/
struct NoteConversionParams
{
    float onsetThreshold = 0.3f;      // smallest onset posterior that can start a note
    float frameThreshold = 0.5f;      // smallest note posterior that counts as sounding
    int minNoteLengthFrames = 11;     // a note must last more than this many frames
    int energyToleranceFrames = 11;   // a note ends once this many consecutive frames are below frameThreshold
};
