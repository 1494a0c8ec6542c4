#pragma once

#include "llm/LLMNote.h"

#include <juce_core/juce_core.h>

/** Reading a language model's reply as a note list, and writing a note list back as the
    note-list JSON text of MidiProcessor (an array of [pitch, start tick, duration, velocity]
    arrays at 480 ticks per quarter note).

    Plain computation without shared state; any thread but the audio thread (allocates).
*/

/** Reads a reply tolerantly: surrounding white space, a code fence (with or without a language
    word) and "//" comments are removed, and text after the closing bracket is ignored. Text
    before the opening bracket makes the reply unreadable. Each element that is an array of at
    least four entries gives a note from its first four, read as integers (fractions truncated
    toward zero, numeric strings by their leading integer). Other elements are skipped, and so
    are elements with an entry that is no number (null, a bool, "C4", an object) or lies beyond
    the 32-bit range. Text that would overwhelm the JSON parser (deep nesting, numbers of more
    than 18 digits, a dangling minus sign) is refused like unparsable text.

    Never fails: an unreadable reply gives an empty list. Values are not validated here. */
LLMNoteList parseNoteListReply (const juce::String& replyText);

/** The notes as note-list JSON in JUCE's default multi-line layout (CR LF line ends, "[]" for
    no notes), in list order. */
juce::String noteListToJson (const LLMNoteList& notes);
