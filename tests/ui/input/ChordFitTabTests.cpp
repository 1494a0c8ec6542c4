/*
 * Exercises a panel that fits a melody to a chord reference, from loading the two inputs to the
 * generations it adds. The fixture writes MIDI files into a scratch folder, hands them to the tab
 * and collects its warnings in a list; recorded input comes from the processor's recorder and,
 * where one is set, a piano roll that supplies the loop. generate() adds the plain fits at once,
 * while jobs for the selected cards report back later, so tests that await them pump the message
 * loop. Tick values assume 480 to a quarter note and 1920 to a bar.
 */
#include "platform/ProductFolders.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/generations/GenerationRowComponent.h"
#include "ui/generations/GenerationsTable.h"
#include "ui/input/ChordFitTab.h"

#include <gtest/gtest.h>

namespace
{
    // Times are absolute ticks in the file, whereas the TestNote lists further down are in
    // seconds.
    struct FileNote
    {
        int pitch;
        double startTick, endTick;
    };

    /** Writes a one-track MIDI file; timeFormat > 0 is ticks per quarter note, < 0 SMPTE. */
    juce::File writeMidi (const juce::File& file, const std::vector<FileNote>& notes, int ticksPerQuarter = 480,
                          const std::function<void (juce::MidiFile&)>& adjust = {},
                          const std::vector<juce::MidiMessage>& extra = {})
    {
        juce::MidiMessageSequence track;
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, n.pitch, (juce::uint8) 100), n.startTick);
            track.addEvent (juce::MidiMessage::noteOff (1, n.pitch), n.endTick);
        }
        // Extra messages carry their position in their own timestamp. addEvent() sorts them in
        // among the notes, so they can be given in any order.
        for (const auto& message : extra)
            track.addEvent (message);
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        // Runs after the tick format is set, so that a case can overwrite it with SMPTE or zero.
        if (adjust)
            adjust (midi);
        midi.addTrack (track);
        // FileOutputStream appends to an existing file, so writing the same name twice would leave
        // the old content in front of the new.
        file.deleteFile();
        // The stream flushes and closes when the function returns, so the caller can read the file
        // straight away.
        juce::FileOutputStream out (file);
        midi.writeTo (out, 1);
        return file;
    }

    /** Whole-bar triads at 480 ticks per quarter note, one per bar. */
    std::vector<FileNote> triads (const std::vector<std::vector<int>>& chords)
    {
        // Notes stop 20 ticks before the bar line, so a pitch repeated in the next bar is released
        // before it starts again. Bar 1, for instance, runs from 1920 to 3820.
        std::vector<FileNote> notes;
        for (size_t bar = 0; bar < chords.size(); ++bar)
            for (const auto pitch : chords[bar])
                notes.push_back ({ pitch, bar * 1920.0, bar * 1920.0 + 1900.0 });
        return notes;
    }

    // C, F, G and C major, one chord per bar: 7680 ticks and twelve notes, the numbers the header,
    // preview and loop checks rely on.
    const std::vector<std::vector<int>> cFG_C { { 60, 64, 67 }, { 65, 69, 72 }, { 67, 71, 74 }, { 60, 64, 67 } };

    /** Quarter notes at 480 ticks per quarter note. */
    std::vector<FileNote> quarters (const std::vector<int>& pitches)
    {
        // Note i starts at 480 × i and lasts 400 ticks, so four notes end at 3 × 480 + 400 = 1840,
        // which later becomes the loop end of a fitted melody.
        std::vector<FileNote> notes;
        for (size_t i = 0; i < pitches.size(); ++i)
            notes.push_back ({ pitches[i], i * 480.0, i * 480.0 + 400.0 });
        return notes;
    }

    // Pitches come in event order. isNoteOn() rejects note-ons with velocity 0, so those count as
    // releases.
    std::vector<int> noteOnPitches (const juce::MidiMessageSequence& sequence)
    {
        std::vector<int> pitches;
        for (const auto* event : sequence)
            if (event->message.isNoteOn())
                pitches.push_back (event->message.getNoteNumber());
        return pitches;
    }

    std::vector<int> noteOnPitches (const juce::MidiBuffer& buffer)
    {
        std::vector<int> pitches;
        for (const auto metadata : buffer)
            if (metadata.getMessage().isNoteOn())
                pitches.push_back (metadata.getMessage().getNoteNumber());
        return pitches;
    }

    // The search resumes one character after each hit, so overlapping matches count separately:
    // "aa" is found twice in "aaa".
    int countOccurrences (const juce::String& text, const juce::String& needle)
    {
        int count = 0;
        for (auto index = text.indexOf (needle); index >= 0; index = text.indexOf (index + 1, needle))
            ++count;
        return count;
    }
}

// Owns the tab under test and the folder for its files. Setting the size in SetUp() lays the
// controls out, so positions and mouse events mean something from the start.
class ChordFitTabTest : public InputPanelFixture
{
protected:
    void SetUp() override
    {
        InputPanelFixture::SetUp();
        tab = std::make_unique<ChordFitTab> (*processor);
        tab->onWarning = [this] (const juce::String& title, const juce::String& message) { warnings.add (title + " / " + message); };
        tab->setSize (400, ChordFitTab::minimumHeight);
    }

    void TearDown() override
    {
        // Delivers messages still queued for the tab while it exists. The tab is then destroyed
        // before the base fixture takes down the processor it was built on.
        runMessageLoopFor (50);
        tab.reset();
        InputPanelFixture::TearDown();
    }

    juce::File file (const juce::String& name) const { return folder / name; }

    juce::File chordFile() { return writeMidi (file ("chords.mid"), triads (cFG_C)); }
    // F4, D4, F#4 and C4, all within the first bar and so all over the C major chord; three of
    // them lie outside it and have to move.
    juce::File melodyFile() { return writeMidi (file ("melody.mid"), quarters ({ 65, 62, 66, 60 })); }

    // A failed ASSERT leaves only this helper, and the calling test carries on.
    void loadBoth()
    {
        tab->loadChordFile (chordFile());
        tab->loadMelodyFile (melodyFile());
        ASSERT_TRUE (tab->generateButton.isEnabled());
    }

    const juce::Array<Generation>& generations() { return processor->getGenerationManager().getGenerations(); }

    ScratchFolder folder;
    std::unique_ptr<ChordFitTab> tab;
    // Entries read "title / message". The tab's callback writes here, which is one more reason for
    // TearDown() to destroy the tab before the members go.
    juce::StringArray warnings;
};

//==============================================================================
TEST_F (ChordFitTabTest, filesDropped_routesByZoneWithTheLeftHalfForChordsAndTheRightForTheMelody)
{
    tab->resized();
    const auto chords = chordFile();
    const auto melody = melodyFile();
    const auto chordZone = tab->chordDropZone.getBounds();
    const auto melodyZone = tab->melodyDropZone.getBounds();

    struct Case
    {
        const char* where;
        juce::Point<int> point;
        int zone;
    };
    // Zone 1 is chords and 2 is melody. getRight() and getBottom() are one past the last pixel,
    // hence + 2 for 3 px right and + 8 for 9 px below, but - 3 for 3 px left. At a width of 400
    // the middle, x 200, already belongs to the melody and 199 still to the chords.
    const Case cases[] = {
        { "inside the chord zone", chordZone.getCentre(), 1 },
        { "inside the melody zone", melodyZone.getCentre(), 2 },
        { "3 px right of the chord zone", { chordZone.getRight() + 2, chordZone.getCentreY() }, 1 },
        { "3 px left of the melody zone", { melodyZone.getX() - 3, melodyZone.getCentreY() }, 2 },
        { "9 px below the chord zone", { chordZone.getCentreX(), chordZone.getBottom() + 8 }, 1 },
        { "9 px above the melody zone", { melodyZone.getCentreX(), melodyZone.getY() - 9 }, 2 },
        { "left half, far from both", { 20, tab->getHeight() - 20 }, 1 },
        { "right half, far from both", { tab->getWidth() - 20, tab->getHeight() - 20 }, 2 },
        { "just left of the middle", { tab->getWidth() / 2 - 1, tab->getHeight() - 5 }, 1 },
        { "the middle", { tab->getWidth() / 2, tab->getHeight() - 5 }, 2 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tab->zoneAt (c.point.x, c.point.y), c.zone) << c.where;

        // Both zones are emptied for each case, so a file name left by an earlier drop cannot pass
        // for this one.
        tab->clearChords();
        tab->clearMelody();
        // The chord file is dropped in both halves: position alone decides the zone, not what the
        // file contains.
        const juce::StringArray dropped { chords.getFullPathName() };
        tab->fileDragEnter (dropped, c.point.x, c.point.y);
        EXPECT_TRUE (tab->isDragActive());
        EXPECT_EQ (tab->chordDropZone.dragHighlight, c.zone == 1) << c.where;
        EXPECT_EQ (tab->melodyDropZone.dragHighlight, c.zone == 2) << c.where;
        tab->filesDropped (dropped, c.point.x, c.point.y);

        EXPECT_EQ (tab->chordDropZone.getText(), c.zone == 1 ? "chords.mid" : "") << c.where;
        EXPECT_EQ (tab->melodyDropZone.getText(), c.zone == 2 ? "chords.mid" : "") << c.where;
        // The drop itself ends the drag; fileDragExit() is not called here.
        EXPECT_FALSE (tab->isDragActive());
        EXPECT_FALSE (tab->chordDropZone.dragHighlight || tab->melodyDropZone.dragHighlight);
    }

    // Several paths: the first existing MIDI file wins; other types, missing files and a folder
    // named like a MIDI file are skipped.
    tab->clearMelody();
    const auto folderNamedMid = file ("folder.mid");
    folderNamedMid.createDirectory();
    const auto text = file ("notes.txt");
    text.replaceWithText ("not midi");
    // The melody precedes the chord file, so a "chords.mid" in the zone would mean the list was
    // not taken in order. The three entries before it each fail for a different reason: type,
    // being a folder, and not existing.
    const juce::StringArray several { text.getFullPathName(), folderNamedMid.getFullPathName(),
                                      file ("missing.mid").getFullPathName(), melody.getFullPathName(),
                                      chords.getFullPathName() };
    EXPECT_TRUE (tab->isInterestedInFileDrag (several));
    // Interest in a drag is judged by the extension, ignoring case, and this path need not exist;
    // existence matters at the drop.
    EXPECT_TRUE (tab->isInterestedInFileDrag ({ "/x/UPPER.MIDI" }));
    EXPECT_FALSE (tab->isInterestedInFileDrag ({ text.getFullPathName() }));
    tab->filesDropped (several, melodyZone.getCentreX(), melodyZone.getCentreY());
    EXPECT_EQ (tab->melodyDropZone.getText(), "melody.mid");
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

TEST_F (ChordFitTabTest, fileDragMove_followsThePointerAndExitClearsTheHighlight)
{
    tab->resized();
    const juce::StringArray dropped { "/somewhere/take.mid" };
    const auto chordZone = tab->chordDropZone.getBounds().getCentre();
    const auto melodyZone = tab->melodyDropZone.getBounds().getCentre();

    // Zone 0 means no drag. A move only updates a drag that fileDragEnter() has begun.
    tab->fileDragMove (dropped, melodyZone.x, melodyZone.y);
    EXPECT_EQ (tab->getDragZone(), 0) << "a move without an enter started a drag";

    tab->fileDragEnter (dropped, chordZone.x, chordZone.y);
    EXPECT_EQ (tab->getDragZone(), 1);
    tab->fileDragMove (dropped, melodyZone.x, melodyZone.y);
    EXPECT_EQ (tab->getDragZone(), 2);
    EXPECT_FALSE (tab->chordDropZone.dragHighlight);
    EXPECT_TRUE (tab->melodyDropZone.dragHighlight);
    tab->fileDragExit (dropped);
    EXPECT_FALSE (tab->isDragActive());
    EXPECT_EQ (tab->getDragZone(), 0);
    EXPECT_FALSE (tab->melodyDropZone.dragHighlight);
}

TEST_F (ChordFitTabTest, load_filesWithoutTicksPerQuarterNoteAreRefusedAndLeaveTheZonesAsTheyWere)
{
    loadBoth();
    // Snapshots of the valid state, compared after each refused load to show that nothing was
    // replaced.
    const auto melodyBefore = noteOnPitches (tab->getMelodySequence());
    const auto segmentsBefore = tab->getChordData().segments.size();

    struct Case
    {
        const char* name;
        std::function<void (juce::MidiFile&)> adjust;
    };
    const Case cases[] = {
        { "smpte.mid", [] (juce::MidiFile& m) { m.setSmpteTimeFormat (25, 40); } },
        { "zero.mid", [] (juce::MidiFile& m) { m.setTicksPerQuarterNote (0); } },
    };

    for (const auto& c : cases)
    {
        const auto bad = writeMidi (file (c.name), triads (cFG_C), 480, c.adjust);
        juce::MidiFile check;
        juce::FileInputStream in (bad);
        // The file must parse, or the refusal below could come from a read error instead of the
        // time format.
        ASSERT_TRUE (check.readFrom (in)) << c.name << ": the test file is not a MIDI file";
        // SMPTE formats are negative: 25 frames with 40 subframes is -25 × 256 + 40 = -6360. One
        // check for zero or less therefore covers both files.
        ASSERT_LE (check.getTimeFormat(), 0) << c.name;

        // Each bad file goes through both loaders. Both zones are checked every time, since a
        // loader must not touch its own state before the file is accepted, nor the other input's
        // at all.
        for (const bool chords : { false, true })
        {
            warnings.clear();
            chords ? tab->loadChordFile (bad) : tab->loadMelodyFile (bad);
            ASSERT_EQ (warnings.size(), 1) << c.name;
            EXPECT_TRUE (warnings[0].startsWith ("Failed to Load / ")) << warnings[0];
            EXPECT_TRUE (warnings[0].contains ("SMPTE")) << warnings[0];

            EXPECT_EQ (tab->melodyDropZone.getText(), "melody.mid") << c.name;
            EXPECT_EQ (tab->chordDropZone.getText(), "chords.mid") << c.name;
            EXPECT_EQ (tab->getMelodyTicksPerQuarter(), 480) << c.name;
            EXPECT_EQ (noteOnPitches (tab->getMelodySequence()), melodyBefore);
            EXPECT_EQ (tab->getChordData().segments.size(), segmentsBefore);
            EXPECT_TRUE (tab->generateButton.isEnabled());
        }
    }

    // A file that is no MIDI at all, and one with notes but no chords in it.
    warnings.clear();
    // Starts with the four letters of a MIDI header but holds nothing valid after them.
    const auto garbage = file ("garbage.mid");
    garbage.replaceWithText ("MThd? no");
    tab->loadMelodyFile (garbage);
    tab->loadChordFile (garbage);
    tab->loadChordFile (writeMidi (file ("single.mid"), quarters ({ 60 })));
    // The warnings come in call order. The third file reads well, but one single note is no chord,
    // so it gets a different message.
    EXPECT_EQ (warnings, juce::StringArray ({ "Failed to Load / Could not read the MIDI file.",
                                              "Failed to Load / Could not read the MIDI file.",
                                              "Failed to Load / Could not detect chords in the file." }));
    EXPECT_EQ (tab->chordDropZone.getText(), "chords.mid");
    EXPECT_EQ (tab->getChordData().segments.size(), segmentsBefore) << "a file without chords replaced the reference";
}

TEST_F (ChordFitTabTest, loadMelodyFile_keepsOnlyTheNotesOfEveryTrackAndShowsLengthAndPreview)
{
    // Mixes in a controller, a programme change and a pitch wheel, which loading must drop, and a
    // second note-off for pitch 64, whose note already ended at 960 + 400 = 1360.
    const auto path = writeMidi (file ("busy.mid"), quarters ({ 60, 62, 64, 65 }), 480, {},
                                 { juce::MidiMessage::controllerEvent (1, 7, 100).withTimeStamp (0),
                                   juce::MidiMessage::programChange (1, 5).withTimeStamp (10),
                                   juce::MidiMessage::pitchWheel (1, 9000).withTimeStamp (20),
                                   juce::MidiMessage::noteOff (1, 64).withTimeStamp (1920) });
    // A second track's notes count too.
    {
        juce::MidiFile midi;
        juce::FileInputStream in (path);
        midi.readFrom (in);
        juce::MidiMessageSequence second;
        second.addEvent (juce::MidiMessage::noteOn (2, 48, (juce::uint8) 90), 0);
        second.addEvent (juce::MidiMessage::noteOff (2, 48), 1920);
        midi.addTrack (second);
        path.deleteFile();
        // The enclosing block ends before the tab loads the file, so the stream is closed and the
        // content complete by then.
        juce::FileOutputStream out (path);
        midi.writeTo (out, 1);
    }

    tab->loadMelodyFile (path);
    const auto& melody = tab->getMelodySequence();
    for (const auto* event : melody)
        EXPECT_TRUE (event->message.isNoteOnOrOff()) << event->message.getDescription();
    auto pitches = noteOnPitches (melody);
    // Pitches 48 and 60 both start at tick 0, and their order after merging the tracks is not what
    // is tested.
    std::sort (pitches.begin(), pitches.end());
    EXPECT_EQ (pitches, (std::vector<int> { 48, 60, 62, 64, 65 }));
    EXPECT_EQ (melody.getNumEvents(), 11);   // five pairs and the stray note-off at 1920
    EXPECT_EQ (tab->melodyDropZone.getText(), "busy.mid");
    // The last events lie at 1920 ticks, and 1920 / 1920 is one bar.
    EXPECT_EQ (tab->melodyHeader.getText(), "MELODY TO TRANSFORM (1.0 bars)");
    // The stray note-off stays in the melody as an event but makes no note in the preview.
    EXPECT_EQ (tab->melodyPreview.getNotes().size(), 5);
    EXPECT_FALSE (tab->generateButton.isEnabled()) << "no chord reference yet";
    EXPECT_TRUE (readLog().contains ("ChordFitTab: Loaded melody from busy.mid, 11 events"));

    // A readable file without notes: an empty melody under the file's name.
    tab->loadMelodyFile (writeMidi (file ("silent.mid"), {}, 480, {}, { juce::MidiMessage::controllerEvent (1, 7, 1) }));
    // A file without notes is accepted and replaces the previous melody, unlike a chord file
    // without chords, which is refused. With no length the header drops its bar count.
    EXPECT_EQ (tab->melodyDropZone.getText(), "silent.mid");
    EXPECT_EQ (tab->melodyHeader.getText(), "MELODY TO TRANSFORM");
    EXPECT_TRUE (tab->melodyPreview.getNotes().isEmpty());
    EXPECT_TRUE (readLog().contains ("ChordFitTab: Loaded melody from silent.mid, 0 events"));
}

TEST_F (ChordFitTabTest, headersPreviewsAndGenerateFollowTheInputsAndTheirClearing)
{
    EXPECT_EQ (tab->chordHeader.getText(), "CHORD REFERENCE");
    EXPECT_EQ (tab->melodyHeader.getText(), "MELODY TO TRANSFORM");
    EXPECT_EQ (tab->postProcessingHeader.getText(), "POST-PROCESSING    None");
    EXPECT_FALSE (tab->generateButton.isEnabled());

    tab->loadChordFile (chordFile());
    EXPECT_EQ (tab->chordHeader.getText(), "CHORD REFERENCE (4.0 bars)");
    EXPECT_EQ (tab->chordPreview.getNotes().size(), 12);
    // The last chord is released at 3 × 1920 + 1900 = 7660 ticks, but the reference lasts four
    // full bars, so the preview's loop runs to 7680.
    EXPECT_DOUBLE_EQ (tab->chordPreview.getLoopEnd(), 7680.0);
    EXPECT_FALSE (tab->generateButton.isEnabled());
    EXPECT_TRUE (readLog().contains ("ChordFitTab: Loaded chord reference from chords.mid, 4 chords detected"));

    tab->loadMelodyFile (melodyFile());
    EXPECT_TRUE (tab->generateButton.isEnabled());
    EXPECT_EQ (tab->melodyPreview.getNotes().size(), 4);

    // The zones' crosses clear each input; either one gone disables GENERATE.
    auto pressCross = [] (ClickableDropZone& zone) { zone.mouseDown (guitest::makeMouseEvent (zone, { (float) zone.getWidth() - 8.0f, 10.0f })); };
    // The cross is found from the zone's width, so the layout must be current before it is
    // pressed.
    tab->resized();
    pressCross (tab->melodyDropZone);
    EXPECT_FALSE (tab->generateButton.isEnabled());
    EXPECT_EQ (tab->melodyHeader.getText(), "MELODY TO TRANSFORM");
    EXPECT_TRUE (tab->melodyPreview.getNotes().isEmpty());
    EXPECT_TRUE (tab->melodyDropZone.getText().isEmpty());

    tab->loadMelodyFile (melodyFile());
    EXPECT_TRUE (tab->generateButton.isEnabled());
    pressCross (tab->chordDropZone);
    EXPECT_FALSE (tab->generateButton.isEnabled());
    EXPECT_EQ (tab->chordHeader.getText(), "CHORD REFERENCE");
    EXPECT_TRUE (tab->chordPreview.getNotes().isEmpty());
    // Clearing sets the pattern length to 0 but leaves 480 ticks per quarter note, a value that
    // can still be divided by.
    EXPECT_EQ (tab->getChordData().patternLengthTicks, 0);
    EXPECT_EQ (tab->getChordData().ticksPerQuarter, 480);

    // The post-processing header lists the chosen cards while they are folded away.
    tab->findCard ("chordmelodyshuffle")->setSelected (true);
    tab->findCard ("acidbass")->setSelected (true);
    EXPECT_EQ (tab->postProcessingHeader.getText(), "POST-PROCESSING    Shuffle, Acid");
    tab->cardsSwitch.mouseDown (guitest::makeMouseEvent (tab->cardsSwitch, { 5.0f, 5.0f }));
    EXPECT_TRUE (tab->areCardsVisible());
    EXPECT_EQ (tab->postProcessingHeader.getText(), "POST-PROCESSING (optional)");
    EXPECT_TRUE (tab->findCard ("motifextractor")->isVisible());
    // The second row of the grid: a 65 px card plus a 4 px gap puts it 69 px below the first.
    EXPECT_EQ (tab->findCard ("acidbass")->getBounds(), juce::Rectangle<int> (8, tab->findCard ("none")->getY() + 69, 65, 65));
    EXPECT_GE (tab->getHeight(), tab->getGenerateButtonBounds().getBottom()) << "the grid pushes GENERATE off the page";
    tab->cardsSwitch.mouseDown (guitest::makeMouseEvent (tab->cardsSwitch, { 5.0f, 5.0f }));
    // This also removes the initial choice that read "None", so the header is left with its bare
    // title.
    tab->clearAllSelections();
    EXPECT_EQ (tab->postProcessingHeader.getText(), "POST-PROCESSING");
    EXPECT_TRUE (tab->getSelectedAlgorithmIds().isEmpty());
}

TEST_F (ChordFitTabTest, useRecording_warnsWithoutATakeOrWithAnEmptyOneAndGenerateWarnsWithoutInputs)
{
    struct Case
    {
        const char* what;
        std::function<void (ChordFitTab&)> act;
        const char* expected;
    };
    // Each action gives exactly one warning. generate() looks for chords before the melody, so
    // with neither loaded only the chord warning appears; the melody's turn comes below, once
    // chords are there.
    const Case cases[] = {
        { "melody, no take", [] (ChordFitTab& t) { t.useRecordingAsMelody(); }, "No Recording / Please record some MIDI first." },
        { "chords, no take", [] (ChordFitTab& t) { t.useRecordingAsChords(); }, "No Recording / Please record some MIDI first." },
        { "generate, nothing", [] (ChordFitTab& t) { t.generate(); }, "No Chord Reference / Please load a chord progression first." },
    };
    for (const auto& c : cases)
    {
        warnings.clear();
        c.act (*tab);
        EXPECT_EQ (warnings, juce::StringArray (c.expected)) << c.what;
    }

    tab->loadChordFile (chordFile());
    warnings.clear();
    tab->generate();
    EXPECT_EQ (warnings, juce::StringArray ("No Melody / Please load or record a melody first."));

    // A stopped recorder whose take holds nothing.
    giveProcessorTake ({}, 120.0, 2.0);
    // Confirms that a take exists and is merely empty, which must give another warning than having
    // no take at all.
    ASSERT_EQ (processor->getRecorder().getState(), RecordState::stopped);
    for (const bool chords : { false, true })
    {
        warnings.clear();
        chords ? tab->useRecordingAsChords() : tab->useRecordingAsMelody();
        EXPECT_EQ (warnings, juce::StringArray ("No MIDI Data / The recording is empty.")) << chords;
    }
    // The failed attempts leave the loaded chords in place and do not label the melody zone as a
    // recording.
    EXPECT_EQ (tab->chordDropZone.getText(), "chords.mid");
    EXPECT_TRUE (tab->melodyDropZone.getText().isEmpty());
}

TEST_F (ChordFitTabTest, useRecordingAsChords_readsAPrivateUnguessableFileThatIsGoneAfterwards)
{
    const auto rate = processor->getPreparedSampleRate();
    // Four chords of 2 s each, which at 120 BPM is one bar per chord and 8 s in all.
    giveProcessorTake (makeTake (blockChords ({ { 60, 64, 67 }, { 57, 60, 64 }, { 65, 69, 72 }, { 67, 71, 74 } }, 2.0), rate),
                       120.0, 8.0);
    PianoRoll roll;
    roll.setMidiData (processor->getRecorder().getRecorded(), rate, 8.0, 120.0);
    // The loop fixes the pattern length: 8 s × 2 quarter notes per second × 480 = 7680 ticks.
    roll.setLoopRegion (0.0, 8.0);
    tab->inputRoll = &roll;

    tab->useRecordingAsChords();
    ASSERT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
    // The chord data keeps the path of the temporary file even though the file is gone, which is
    // how the test learns its name and compares it with the second take's.
    const auto firstPath = tab->getChordData().sourceFile;
    const juce::File first (firstPath);

    EXPECT_EQ (first.getParentDirectory(), platform::getPrivateTempFolder());
    EXPECT_TRUE (first.getFileName().startsWith ("chordfit_recording_")) << firstPath;
    EXPECT_FALSE (first.exists()) << "the temporary file was left behind";
    EXPECT_TRUE (readLog().contains ("ChordFitTab: Loaded chord reference from " + first.getFileName()));

    // The 4-bar loop at 120 BPM is the pattern, whatever the detected chords cover.
    EXPECT_EQ (tab->chordDropZone.getText(), "Recording");
    EXPECT_EQ (tab->getChordData().patternLengthTicks, 7680);
    EXPECT_DOUBLE_EQ (tab->getChordLengthTicks(), 7680.0);
    EXPECT_EQ (tab->chordHeader.getText(), "CHORD REFERENCE (4.0 bars)");
    ASSERT_FALSE (tab->getChordData().segments.empty());
    // The last segment must reach the end of the pattern, so that the loop has no stretch without
    // a chord before it repeats.
    const auto& last = tab->getChordData().segments.back();
    EXPECT_EQ (last.startTick + last.lengthTicks, 7680);
    EXPECT_EQ (tab->chordPreview.getNotes().size(), 12);

    tab->useRecordingAsChords();
    EXPECT_NE (tab->getChordData().sourceFile, firstPath) << "two takes went through the same file name";
    EXPECT_FALSE (juce::File (tab->getChordData().sourceFile).exists());
}

TEST_F (ChordFitTabTest, useRecordingAsMelody_keepsEveryEventInTicksAtTheRecordingTempo)
{
    const auto rate = processor->getPreparedSampleRate();
    auto take = makeTake ({ { 60, 0.0, 0.5 }, { 62, 0.5, 1.0 }, { 64, 1.0, 1.5 }, { 65, 1.5, 2.0 } }, rate);
    take.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), (int) (0.25 * rate));
    giveProcessorTake (take, 90.0, 2.0);

    // Without a roll: the recorder's whole take, no length.
    tab->useRecordingAsMelody();
    ASSERT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
    const auto& melody = tab->getMelodySequence();
    // Unlike a loaded file, a recording keeps its controllers: eight note events and one
    // controller make nine.
    EXPECT_EQ (melody.getNumEvents(), 9) << "the controller was dropped";
    // 0.5 s at 90 BPM is 0.75 quarter notes: 360 ticks.
    EXPECT_NEAR (melody.getEventTime (melody.getNextIndexAtTime (1.0)), 0.25 * 1.5 * 480.0, 1e-6);
    // At 90 BPM a second holds 1.5 quarter notes. The check above finds the first event after tick
    // 0, the controller at 0.25 s, or 180 ticks; the end of the take is 2 × 1.5 × 480 = 1440.
    EXPECT_NEAR (melody.getEndTime(), 2.0 * 1.5 * 480.0, 1e-6);
    EXPECT_EQ (tab->getMelodyTicksPerQuarter(), 480);
    // -1 says that no length is known. The header then measures up to the last event, 1440 / 1920
    // = 0.75 bars, shown as 0.8.
    EXPECT_DOUBLE_EQ (tab->getMelodyLengthTicks(), -1.0);
    EXPECT_EQ (tab->melodyDropZone.getText(), "Recording");
    EXPECT_EQ (tab->melodyHeader.getText(), "MELODY TO TRANSFORM (0.8 bars)");   // 1440 ticks

    // With the roll's 2 s loop region at the roll's tempo.
    PianoRoll roll;
    roll.setMidiData (take, rate, 2.0, 90.0);
    roll.setLoopRegion (0.0, 2.0);
    tab->inputRoll = &roll;
    tab->useRecordingAsMelody();
    // Again 1440 ticks, but now taken from the roll's loop and stored as a length, so it would
    // hold even if the notes ended earlier.
    EXPECT_DOUBLE_EQ (tab->getMelodyLengthTicks(), 90.0 / 60.0 * 2.0 * 480.0);
    EXPECT_DOUBLE_EQ (tab->getMelodyDurationSeconds(), 2.0);
    EXPECT_EQ (noteOnPitches (tab->getMelodySequence()), (std::vector<int> { 60, 62, 64, 65 }));
}

//==============================================================================
TEST_F (ChordFitTabTest, generate_withoutCardsAddsThePlainFitsAtOnce)
{
    loadBoth();
    // Without cards there are no jobs, so the results are in the list when generate() returns and
    // no message loop is needed.
    tab->clearAllSelections();
    tab->variationSelector.setCount (3);

    tab->generate();
    ASSERT_EQ (generations().size(), 3);
    EXPECT_EQ (tab->generateButton.getText(), "GENERATE");
    EXPECT_TRUE (tab->generateButton.isEnabled());
    EXPECT_TRUE (readLog().contains ("ChordFitTab: Applied chord fit, mode=nearest, input events=8, output events=8"));

    // Nearest chord tones over C major: F4 -> E4, D4 -> C4 (the lower class wins the tie), F#4 -> G4.
    const std::vector<int> expected { 64, 60, 67, 60 };
    const auto rate = processor->getPreparedSampleRate();
    juce::StringArray ids;
    for (int i = 0; i < 3; ++i)
    {
        const auto& g = generations().getReference (i);
        ids.add (g.id);
        // Numbered from 1. The six wildcards accept any characters, so only the length of that
        // part is checked.
        EXPECT_TRUE (g.filename.matchesWildcard ("chordfit_" + juce::String (i + 1) + "_??????.mid", false)) << g.filename;
        EXPECT_EQ (g.transformationType, "chordfit");
        EXPECT_EQ (g.algorithmName, "chordfit");
        EXPECT_TRUE (g.parameters.isVoid());
        // The form of juce::Uuid::toString(): 32 lowercase hex digits without dashes.
        EXPECT_EQ (g.id.length(), 32);
        EXPECT_TRUE (g.id.containsOnly ("0123456789abcdef")) << g.id;
        EXPECT_EQ (noteOnPitches (g.midi), expected);
        EXPECT_DOUBLE_EQ (g.generationTempo, 120.0);
        EXPECT_DOUBLE_EQ (g.sampleRateHz, rate);
        EXPECT_FALSE (g.isSelectedForPlay);
        // No length of its own: the loop ends with the last note-off (1840 ticks) at 120 BPM.
        EXPECT_NEAR (g.loopEndTime, 1840.0 / 480.0 * 0.5, 1e-9);
        // The second quarter note starts half a second in at 120 BPM.
        int index = 0;
        // The counter advances only for note-ons, because && skips it otherwise; the inner check
        // thus runs for the second note alone.
        for (const auto metadata : g.midi)
            if (metadata.getMessage().isNoteOn() && index++ == 1)
            {
                // 480 ticks at 120 BPM are half a second, so this is half the sample rate, for
                // example 22050 at 44100 Hz.
                EXPECT_EQ (metadata.samplePosition, (int) (480 * rate * 60.0 / (480 * 120.0)));
            }
    }
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), 3) << "the generations share an id";

    // "Root Only" moves every note to the chord's root in its own octave.
    tab->modeBox.setSelectedId (2);
    // The new result is appended after the three earlier ones, so the check reads the last entry.
    tab->variationSelector.setCount (1);
    tab->generate();
    // The four pitches lie between 60 and 71, the octave that starts at C4, so all of them land on
    // 60.
    EXPECT_EQ (noteOnPitches (generations().getLast().midi), (std::vector<int> { 60, 60, 60, 60 }));
    EXPECT_TRUE (readLog().contains ("mode=root"));
}

TEST_F (ChordFitTabTest, generate_atAnotherHostTempoConvertsTheLoopLengthForBothClocks)
{
    const auto rate = processor->getPreparedSampleRate();
    // A 4-bar melody (7680 ticks) recorded at 120 BPM, while the host now plays at 90.
    std::vector<TestNote> notes;
    // Sixteen notes half a second apart fill 8 s. The last is released at 7.9 s, so the full 7680
    // ticks come from the loop and not from the notes.
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ 60 + (i % 5), i * 0.5, i * 0.5 + 0.4 });
    giveProcessorTake (makeTake (notes, rate), 120.0, 8.0);
    PianoRoll roll;
    roll.setMidiData (processor->getRecorder().getRecorded(), rate, 8.0, 120.0);
    roll.setLoopRegion (0.0, 8.0);
    tab->inputRoll = &roll;
    tab->useRecordingAsMelody();
    ASSERT_DOUBLE_EQ (tab->getMelodyLengthTicks(), 7680.0);
    tab->loadChordFile (chordFile());
    // Changed only after both inputs are held in ticks: their tick lengths stay, and just the
    // conversion to seconds and samples follows the new tempo.
    processor->setHostTempo (90.0);

    tab->findCard ("chordmelodyshuffle")->setSelected (true);   // with "No Processing" still on
    // With a card chosen beside "No Processing", one call gives a plain fit at once and starts a
    // job whose result follows later.
    tab->generate();
    ASSERT_EQ (generations().size(), 1);
    // 7680 ticks are 16 quarter notes, each 60 / 90 s long: 10.667 s instead of the recorded 8 s.
    EXPECT_NEAR (generations()[0].loopEndTime, 7680.0 / 480.0 * 60.0 / 90.0, 1e-9);
    EXPECT_DOUBLE_EQ (generations()[0].generationTempo, 90.0);
    // Host-tempo samples: the second note, at 480 ticks, lies 2/3 s in.
    std::vector<int> starts;
    for (const auto metadata : generations()[0].midi)
        if (metadata.getMessage().isNoteOn())
            starts.push_back (metadata.samplePosition);
    ASSERT_GE (starts.size(), 2u);
    EXPECT_EQ (starts[1], (int) (480.0 * rate * 60.0 / (480.0 * 90.0)));
    // The job gets 8 s, the loop's length at 120 BPM (16 × 0.5 s), although the host runs at 90.
    // Its result must come back with the host's 10.667 s, as checked below; mixing the two would
    // cut or pad the loop.
    EXPECT_TRUE (readLog().contains ("ChordFitTab: Post-processing 1 jobs of chordmelodyshuffle, loopDurationSeconds=8.000"));
    EXPECT_FALSE (tab->generateButton.isEnabled());
    EXPECT_EQ (tab->generateButton.getText(), "Processing...");

    // The enabled button marks the end of the run. The 30 s are a limit for the wait, not its
    // usual length.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tab->generateButton.isEnabled(); }, 30000));
    EXPECT_EQ (tab->generateButton.getText(), "GENERATE");
    ASSERT_EQ (generations().size(), 2) << warnings.joinIntoString ("\n");
    const auto& processed = generations()[1];
    EXPECT_EQ (processed.transformationType, "chordfit+chordmelodyshuffle");
    EXPECT_TRUE (processed.filename.startsWith ("chordfit_")) << processed.filename;
    EXPECT_NEAR (processed.loopEndTime, 10.6667, 1e-3);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

TEST_F (ChordFitTabTest, generate_aPageClosedWhileItsJobsRunDropsTheirResultsAndKeepsThePlainFits)
{
    loadBoth();
    tab->findCard ("melodyvariationy")->setSelected (true);
    tab->variationSelector.setCount (2);
    tab->generate();
    // The two plain fits are in place before the page closes; one card with two variations starts
    // two jobs.
    ASSERT_EQ (generations().size(), 2);

    tab.reset();
    // The button is gone with the tab, so the log tells when both jobs have finished.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return countOccurrences (readLog(), "Algorithm execution completed") >= 2; }, 30000));
    // A result may still be queued after the log line is written. Pumping a little longer gives a
    // wrongly delivered one time to show up before the count is checked.
    runMessageLoopFor (200);
    EXPECT_EQ (generations().size(), 2) << "a job's result reached the closed page";
    for (const auto& g : generations())
        EXPECT_EQ (g.transformationType, "chordfit");
}

TEST_F (ChordFitTabTest, handleJobResult_theSharedCounterEndsTheRunAndWarnsOnlyWhenEveryJobCameBackEmpty)
{
    loadBoth();
    // Builds a result as an algorithm would name it, without any chord-fit prefix, so that the
    // prefixes added by the tab can be seen below.
    auto makeOne = [] (const juce::String& algorithm) {
        Generation g;
        g.id = juce::Uuid().toString();
        g.filename = "variation_1.mid";
        g.algorithmName = algorithm;
        g.transformationType = algorithm;
        g.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        g.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1000);
        return g;
    };

    struct Case
    {
        const char* name;
        bool firstHasOne, secondHasOne;
        int expectedWarnings;
    };
    const Case cases[] = {
        { "one, then none", true, false, 0 },
        { "none, then one", false, true, 0 },
        { "both empty", false, false, 1 },
        { "both empty, with reasons", false, false, 1 },
    };

    for (const auto& c : cases)
    {
        warnings.clear();
        const auto before = generations().size();
        // handleJobResult() is called without generate(), so the button is first put by hand into
        // the state it has during a run.
        tab->generateButton.setEnabled (false);
        tab->generateButton.setText ("Processing...");
        auto run = std::make_shared<ChordFitTab::RunState>();
        // Both calls share this object. The first brings the count from 2 to 1 and must change
        // nothing visible on the button; the second brings it to 0 and ends the run.
        run->jobsLeft = 2;

        juce::Array<Generation> first, second;
        if (c.firstHasOne)
            first.add (makeOne ("acidbass"));
        if (c.secondHasOne)
            second.add (makeOne ("acidbass"));

        // The case's name switches the reasons on, so the word has to stay in it.
        const auto withReasons = juce::String (c.name).contains ("reasons");
        tab->handleJobResult (first, 4.5, run, withReasons ? juce::StringArray ("No chords") : juce::StringArray());
        EXPECT_FALSE (tab->generateButton.isEnabled()) << c.name << ": the run ended after its first job";
        EXPECT_TRUE (warnings.isEmpty()) << c.name;
        // The second job repeats "No chords" and adds "Too short". The warning expected below
        // lists each reason once, so reasons are gathered over both jobs and duplicates dropped.
        tab->handleJobResult (second, 4.5, run, withReasons ? juce::StringArray ("No chords", "Too short") : juce::StringArray());

        EXPECT_TRUE (tab->generateButton.isEnabled()) << c.name;
        EXPECT_EQ (tab->generateButton.getText(), "GENERATE") << c.name;
        EXPECT_EQ (warnings.size(), c.expectedWarnings) << c.name;
        if (c.expectedWarnings > 0)
        {
            EXPECT_EQ (warnings[0], withReasons ? "Generation Failed / No variations were generated.\nNo chords\nToo short"
                                                : "Generation Failed / No variations were generated.");
        }

        ASSERT_EQ (generations().size(), before + (c.firstHasOne || c.secondHasOne ? 1 : 0)) << c.name;
        if (c.firstHasOne || c.secondHasOne)
        {
            const auto& added = generations().getLast();
            // The tab puts its own name before the algorithm's in both type and file name, and
            // takes the loop end from the 4.5 s it was passed rather than from the notes.
            EXPECT_EQ (added.transformationType, "chordfit+acidbass");
            EXPECT_EQ (added.filename, "chordfit_variation_1.mid");
            EXPECT_DOUBLE_EQ (added.loopEndTime, 4.5);
        }
    }
}

TEST_F (ChordFitTabTest, chordFitRows_neverOfferRegenerate)
{
    loadBoth();
    tab->clearAllSelections();
    tab->generate();
    ASSERT_EQ (generations().size(), 1);

    GenerationsTable table (processor->getGenerationManager(), *processor);
    table.setSize (600, 400);
    table.rebuildRows (false);
    table.toggleRowExpanded (0);
    runMessageLoopFor (50);

    GenerationRowComponent* row = nullptr;
    // Searches the component tree depth first and keeps the first row found. It is a std::function
    // because the lambda has to call itself.
    std::function<void (juce::Component&)> find = [&] (juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            if (auto* r = dynamic_cast<GenerationRowComponent*> (child); r != nullptr && row == nullptr)
                row = r;
            find (*child);
        }
    };
    find (table);
    ASSERT_NE (row, nullptr);
    // A visible duplicate button proves the row is open, so the hidden regenerate button below is
    // due to the kind of generation and not to a folded row.
    EXPECT_TRUE (row->getDuplicateButton().isVisible()) << "the row did not expand";
    EXPECT_FALSE (row->canRegenerate());
    EXPECT_FALSE (row->getRegenerateButton().isVisible());
}

TEST_F (ChordFitTabTest, resized_layoutOfTheControls)
{
    tab->setSize (400, ChordFitTab::minimumHeight);
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Two columns of 188 px with 8 px margins and gap fill the width: 8 + 188 + 8 + 188 + 8 = 400.
    // The melody header stops at 364 to leave room for the help button at 368, and GENERATE takes
    // what the selector leaves, from 126 to 392.
    const Case cases[] = {
        { "help", &tab->helpButton, { 368, 8, 24, 22 } },
        { "chord header", &tab->chordHeader, { 8, 8, 174, 22 } },
        { "melody header", &tab->melodyHeader, { 196, 8, 168, 22 } },
        { "chord preview", &tab->chordPreview, { 8, 32, 188, 40 } },
        { "chord load", &tab->chordLoadButton, { 8, 74, 26, 26 } },
        { "chord recording", &tab->chordRecordingButton, { 38, 74, 85, 26 } },
        { "chord zone", &tab->chordDropZone, { 8, 102, 188, 24 } },
        { "melody preview", &tab->melodyPreview, { 204, 32, 188, 40 } },
        { "melody zone", &tab->melodyDropZone, { 204, 102, 188, 24 } },
        { "mapping", &tab->mappingLabel, { 8, 132, 55, 22 } },
        { "mode", &tab->modeBox, { 63, 132, 110, 22 } },
        { "switch", &tab->cardsSwitch, { 8, 160, 36, 18 } },
        { "selector", &tab->variationSelector, { 8, 186, 110, 36 } },
        { "generate", &tab->generateButton, { 126, 186, 266, 36 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;

    EXPECT_EQ (tab->modeBox.getText(), "Nearest Note");
    EXPECT_EQ (tab->helpButton.getTooltip(), "Show ChordFit help");
    tab->showHelp();
    EXPECT_TRUE (tab->helpOverlay.isVisible());
    EXPECT_TRUE (tab->helpOverlay.getHelpText().startsWith ("ChordFit transforms a melody to fit a chord progression.\n\n1."));
}
