#pragma once

#include "core/NoteTrack.h"

#include <vector>

/** The chord detector's own note record: a MidiNote reduced to what chord analysis needs (the
    channel is dropped). */
struct DetectorNote
{
    int pitch = 0;
    int pitchClass = 0;   // pitch modulo 12, always 0..11
    int startTick = 0;
    int endTick = 0;   // start plus duration
    int velocity = 0;
};

/** How a phrase is played, which decides how readily the detector merges equal neighbours. */
struct ArticulationStats
{
    std::vector<DetectorNote> notes;   // the detector's sorted notes (its own copy)
    int medianOnsetPolyphony = 3;      // notes sounding at a note's start, median over all notes
    float durationGapRatio = 1.0f;     // mean duration / mean gap between distinct onsets (D/G)
    bool staccato = false;             // durationGapRatio < 0.7
};

/** One DetectorNote per MidiNote, sorted by start tick (equal starts keep their input order).
    Any thread. */
std::vector<DetectorNote> copyNotesForChordDetection (const std::vector<MidiNote>& notes);

/** The articulation of sorted notes. Without notes the median is 3; with fewer than two distinct
    onsets the mean gap is taken as ppq. n log n in the note count. Any thread. */
ArticulationStats analyzeArticulation (const std::vector<DetectorNote>& notes, int ppq);
