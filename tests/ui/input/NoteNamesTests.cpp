/*
 * Checks that the places which name a MIDI note agree on one octave scheme, in which note 60 is
 * C3. Notes 60 and 67 go in as input take, generation and clip, and the text from each place is
 * collected in a table and searched for the expected name. The prompt is the exception: it must
 * give numbers instead of names.
 */
#include "llm/PromptBuilder.h"
#include "tests/generator/MessageLoop.h"
#include "tests/ui/generations/GenerationRowFixture.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/generations/CommonWidgets.h"
#include "ui/generations/MidiHistoryOverlay.h"
#include "ui/input/TranscriptionControlValues.h"
#include "ui/settings/DrumMappingFile.h"

#include <gtest/gtest.h>

class NoteNamesTest : public InputPanelFixture
{
};

// One octave scheme wherever the window names a note: 60 is C3, as the roll and the drum map have it.
TEST_F (NoteNamesTest, everyPlaceThatNamesANoteCallsNote60C3)
{
    // Notes 60 and 67 for the input, the generation row and the recent clip alike.
    const auto midi = makeTake ({ { 60, 0.0, 0.5 }, { 67, 0.5, 1.0 } });
    giveProcessorTake (midi, 120.0, 2.0);
    auto& panel = makePanel();
    panel.getTabs().setCurrentTabIndex (LeftPanel::aiTabIndex);
    // Selecting the tab refreshes the line through the message loop, so the new text must have
    // arrived before the table copies it.
    runMessageLoopUntil ([&] { return panel.getAiPage().getInputInfo().startsWith ("Input: C"); }, 2000);

    Generation generation;
    generation.id = juce::String::repeatedString ("1", 32);
    generation.algorithmName = "shrinkexpand";
    generation.midi = midi;
    processor->getGenerationManager().addGeneration (generation);
    FakeRowOwner owner (*processor);
    GenerationRowComponent row (owner);
    row.setSize (900, GenerationRowComponent::expandedHeight);
    row.setGeneration (processor->getGenerationManager().findGeneration (generation.id), 0, true);

    MidiHistoryEntry clip;
    clip.minPitch = 60;
    clip.maxPitch = 67;

    struct Place
    {
        const char* name;
        juce::String shown;
        const char* expected;
    };
    const Place places[] {
        { "AI page input line", panel.getAiPage().getInputInfo(), "Range: C3-G3" },
        { "Recent Clips card", MidiHistoryOverlay::infoLine (clip), "C3-G3 " },
        { "generation row detail", row.getDetailLines()["Notes:"], "(C3-G3)" },
        { "drum map", DrumMappingFile::noteName (60), "C3" },
        { "transcription range", transcriptioncontrols::rangeButtonText (1, 0, 0), "Mid (C3 - B4)" },
        { "roll labels and tooltips, note-range overlay", midiNoteName (60), "C3" },
    };
    for (const auto& place : places)
        EXPECT_TRUE (place.shown.contains (place.expected)) << place.name << ": " << place.shown;

    // The prompt names notes only by number, so no scheme needs naming there.
    const auto prompt = buildUserPrompt ({}, midi, 44100.0, 120.0, {}, 0);
    // Whitespace is removed first, so the check does not depend on how the array is laid out. The
    // loop below then rules out the names under both common schemes, where 60 is C3 or C4.
    EXPECT_TRUE (prompt.removeCharacters (" \t\r\n").contains ("[60,")) << prompt;
    for (const auto* name : { "C3", "C4", "G3", "G4" })
        EXPECT_FALSE (prompt.contains (name)) << name;
}
