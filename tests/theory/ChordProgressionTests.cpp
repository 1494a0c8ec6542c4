/*
 * Checks the yes-or-no answer whether a list of notes looks like block chords. Notes are grouped
 * by start tick within an eighth of a quarter note (60 ticks at 480), counted from a cluster's
 * first onset, and the share of clusters holding at least two notes decides. Only start times and
 * the resolution matter.
 */
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the order of the given ticks, so a test can pass unsorted input, and gives every note
    // its own pitch.
    std::vector<MidiNote> notesAt (std::initializer_list<int> startTicks)
    {
        std::vector<MidiNote> notes;
        int pitch = 60;
        for (int start : startTicks)
            notes.push_back ({ pitch++, start, 240, 100, 0 });
        return notes;
    }
}

TEST (isChordProgression, answersWhetherMostOnsetClustersAreChords)
{
    struct Case
    {
        const char* name;
        std::vector<MidiNote> notes;
        bool expected;
    };
    // 1 chord of 2 clusters is too few and 2 of 3 is enough. For { 0, 30, 60, 90 } the clusters
    // are three notes and one, so 1 of 2.
    const Case cases[] = {
        { "no notes", {}, false },
        { "one three-note chord", notesAt ({ 0, 0, 0 }), true },
        { "one two-note chord (the last cluster needs three)", notesAt ({ 0, 0 }), false },
        { "two three-note chords a bar apart", notesAt ({ 0, 0, 0, 1920, 1920, 1920 }), true },
        { "two two-note chords: 1 of 2", notesAt ({ 0, 0, 1920, 1920 }), false },
        { "three two-note chords: 2 of 3", notesAt ({ 0, 0, 1920, 1920, 3840, 3840 }), true },
        { "an eighth-note melody", notesAt ({ 0, 240, 480, 720, 960, 1200, 1440, 1680 }), false },
        { "60 joins the cluster at 0, 61 opens one", notesAt ({ 0, 60, 61 }), false },
        { "a cluster reaches 60 ticks past its first onset, however dense",
          notesAt ({ 0, 30, 60, 90 }), false },
        { "a chord spread over 60 ticks still counts", notesAt ({ 0, 20, 60, 1920, 1940, 1980 }), true },
        { "unsorted input is sorted first", notesAt ({ 1920, 0, 1920, 0, 1920, 0 }), true },
        { "notes before zero form a cluster too", notesAt ({ -500, -500, -500 }), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isChordProgression (c.notes, 480), c.expected) << c.name;
}

TEST (isChordProgression, pitchAndDurationPlayNoPart)
{
    auto notes = notesAt ({ 0, 0, 0, 1920, 1920, 1920 });
    notes[0].durationTicks = 10000;   // overlaps everything after it
    // Repeats a pitch inside the last cluster, which needs three notes: notes are counted, not
    // distinct pitches.
    notes[4].pitch = notes[3].pitch;
    notes[5].durationTicks = 1;
    EXPECT_TRUE (isChordProgression (notes, 480));
}

TEST (isChordProgression, windowFollowsTheResolution)
{
    // 100 ticks apart: one cluster at 960 ticks per quarter note (window 120), two at 480 (60).
    const auto notes = notesAt ({ 0, 0, 100, 1920, 1920, 2020 });
    EXPECT_TRUE (isChordProgression (notes, 960));
    // Here the clusters hold 2, 1, 2 and 1 notes, so only 2 of 4 are chords.
    EXPECT_FALSE (isChordProgression (notes, 480));
}

TEST (isChordProgression, noTimeBaseAnswersNo)
{
    // The same onsets are accepted at 480, so only the resolution can cause the refusal.
    const auto chords = notesAt ({ 0, 0, 0, 1920, 1920, 1920 });
    EXPECT_FALSE (isChordProgression (chords, 0));
    EXPECT_FALSE (isChordProgression (chords, -6000));   // SMPTE division read as a signed value
}
