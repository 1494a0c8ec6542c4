#pragma once

#include "llm/AIPromptRequest.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The two texts of every language-model request: a system prompt with the genre's persona and
    the fixed answer format, and a user prompt with the user's wish, the input's key, tempo,
    target length and chords, and the input itself as a note list. Their wording is part of what
    the models were tuned against, so it is kept word for word.

    Pure functions of their arguments (apart from log lines); message thread in practice, any
    thread but the audio thread (they allocate).
*/

/** The genre's persona (exact, case-sensitive genre names; anything else gets the plain
    producer sentence), then the answer-format block. No line feed at the end. */
juce::String buildSystemPrompt (const AIPromptRequest& request);

/** The genre's STYLE/RHYTHM/HARMONY/PHRASING block; empty for "Natural" and unknown genres. */
juce::String buildGenreStyleHint (const AIPromptRequest& request);

/** The user prompt for an input at sample positions. targetTicks is the wanted answer length at
    480 ticks per quarter (the loop length); 0 or less derives it from the input's duration at
    the given tempo. The input is written as its first 128 completed notes; when those form a
    chord progression, a chord line names their chords by bar. No line feed at the end. */
juce::String buildUserPrompt (const AIPromptRequest& request, const juce::MidiBuffer& inputBuffer,
                              double sampleRate, double tempo, const juce::String& promptText, int targetTicks);

/** Model temperature for the AI tab's boldness: 0 gives 0.3, 50 gives 0.75, 100 gives 1.2.
    Boldness outside 0..100 is held at its ends (NaN reads as 0), so the temperature stays within
    what the services accept. */
float creativityToTemperature (float boldness);
