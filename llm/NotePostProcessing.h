#pragma once

#include "llm/LLMNote.h"
#include "llm/PostProcessOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The repair of a language model's note list, and the whole road from a reply to MIDI.

    Plain computation without shared state; any thread but the audio thread (allocates and
    writes the log). Lists are a model's answer, so small: every step is linear but the sort of
    the polyphony limit.
*/

/** Runs the enabled steps in their fixed order: quantise starts and durations to the grid, fold
    pitches into range by octaves, snap them to the key (and fold again), keep the lowest
    maxNotesPerOnset notes of each start, lengthen short notes, trim to the target length and
    let the phrase reach it, and finally drop every note with no positive duration or a pitch
    outside 0..127. Values far outside any musical range are held at the 32-bit ends instead of
    overflowing. An empty list comes back unchanged and silently; otherwise one INFO line
    "Post-process: <before> -> <after> notes, key=<key>" is logged. */
LLMNoteList postProcessNotes (const LLMNoteList& notes, const PostProcessOptions& options);

/** The seven pitch classes (0 = C) of a key such as "A Minor" or "F# major", in scale order from
    the root: natural minor when the text contains "minor" and not "major" (any case), major
    otherwise. The root is the first word, read by its letter and an optional '#' or 'b'
    (C#m is C sharp, Cb is B); an unknown root reads as C. */
std::vector<int> keyPitchClasses (const juce::String& key);

/** A reply turned into note-on/note-off events at sample positions: parsed, repaired and
    written through MidiProcessor::jsonToMidi. An unreadable reply, or one that the repair
    empties, gives an empty buffer, which callers treat as an unusable answer. */
juce::MidiBuffer parseAiNotesToMidi (const juce::String& replyText, double sampleRate, double tempo,
                                     const PostProcessOptions& options);
