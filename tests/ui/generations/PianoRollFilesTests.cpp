/*
 * Checks how MIDI and audio files get into a PianoRoll and how its loop gets out as a MIDI file.
 * The fixture joins a roll to a real processor and records what the roll's callbacks report:
 * loaded names and MIDI, or the title and text of a problem. Dropped files and chooser results end
 * in those records, while a dropped recording goes on to the processor, which transcribes it and
 * calls back through the message loop. The roll holds a pointer to the processor, so the fixture
 * destroys the roll first whenever it replaces or drops the two.
 */
#include "generator/MelvantaAudioProcessor.h"
#include "platform/ProductFolders.h"
#include "tests/generator/MessageLoop.h"
#include "tests/generator/TranscriptionTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/PianoRoll.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    constexpr double rate = 44100.0;

    struct FileNote
    {
        // Index from 0 into the file's tracks. It must be below numTracks, because
        // makeMidiFileBytes uses it unchecked.
        int track, pitch;
        double startTick, endTick;
    };

    /** A type 1 file with a 90 BPM tempo event (which the roll must ignore) and the notes on
        their tracks. */
    juce::MemoryBlock makeMidiFileBytes (std::initializer_list<FileNote> notes, int ticksPerQuarter = 480, int numTracks = 2)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);

        // Track 0 receives the tempo event, so numTracks must be at least 1. The channel follows
        // from the track: notes on track 1 go out on channel 2, which lets a test see that
        // channels survive the import.
        std::vector<juce::MidiMessageSequence> tracks ((size_t) numTracks);
        // The tempo is given in microseconds per quarter note: 60,000,000 / 666,667 is 90 BPM.
        tracks[0].addEvent (juce::MidiMessage::tempoMetaEvent (666667), 0.0);
        for (const auto& n : notes)
        {
            tracks[(size_t) n.track].addEvent (juce::MidiMessage::noteOn (1 + n.track, n.pitch, (juce::uint8) 100), n.startTick);
            tracks[(size_t) n.track].addEvent (juce::MidiMessage::noteOff (1 + n.track, n.pitch), n.endTick);
        }
        for (auto& t : tracks)
        {
            t.updateMatchedPairs();
            file.addTrack (t);
        }

        juce::MemoryOutputStream out;
        file.writeTo (out, 1);
        return out.getMemoryBlock();
    }

    juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File pianoLineFixture()
    {
        return juce::File (MELVANTA_GENERATOR_TEST_DATA).getChildFile ("c4_e4_g4.wav");
    }

    /** A roll of the input kind on a real processor at 120 BPM and 44100 Hz, holding a take of
        one note that the tests check stays when a file is refused. */
    class PianoRollFilesTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            writeConfig (R"({"logging": {"level": "DEBUG"}})");
            start();
            makeProcessor (PluginVariant::effect);
        }

        void TearDown() override
        {
            // The roll goes before the processor it points to, and both go before the settings
            // they were created under are torn down.
            roll.reset();
            processor.reset();
            SettingsFixture::TearDown();
        }

        void makeProcessor (PluginVariant variant)
        {
            // A test may call this again to switch variants. The old roll must be gone before the
            // assignment below destroys its processor.
            roll.reset();
            processor = std::make_unique<MelvantaAudioProcessor> (variant);
            // prepareToPlay does not store the rate in the JUCE base class. This call does, so
            // that getSampleRate() returns it.
            processor->setRateAndBufferSizeDetails (rate, 512);
            processor->prepareToPlay (rate, 512);
            processor->setHostTempo (120.0);
            // The fixture, not the roll, ends the transcribing state when the processor reports
            // back. The null check covers a report that arrives while no roll exists.
            processor->onTranscriptionComplete = [this] (bool ok) {
                transcriptions.push_back (ok);
                if (roll != nullptr)
                    roll->setTranscribing (false);
            };

            roll = std::make_unique<PianoRoll>();
            roll->setSize (645, 372);
            roll->setProcessor (processor.get());
            roll->onMidiFileLoaded = [this] (const juce::MidiBuffer& midi, const juce::String& name) {
                loadedNames.add (name);
                loadedMidi = midi;
            };
            // Title and message are joined into one string, so the tests match the title as a
            // prefix ending in ": ".
            roll->onFileProblem = [this] (const juce::String& title, const juce::String& message) {
                problems.add (title + ": " + message);
            };
            roll->setMidiData (guitest::notesBuffer ({ { 72, 0.0, 0.5 } }, rate), rate, 2.0, 120.0);
        }

        juce::File midiFile (const juce::String& name, std::initializer_list<FileNote> notes, int ticksPerQuarter = 480)
        {
            return writeBytes (scratch / name, makeMidiFileBytes (notes, ticksPerQuarter));
        }

        void drop (std::initializer_list<juce::File> files)
        {
            juce::StringArray paths;
            for (const auto& f : files)
                paths.add (f.getFullPathName());
            // There is no fileDragExit after the drop, so the roll has to leave its drag-over
            // state by itself in filesDropped.
            roll->fileDragEnter (paths, 10, 10);
            roll->filesDropped (paths, 10, 10);
        }

        /** The roll still shows the one-note take it started with. */
        void expectTakeUntouched (const juce::String& what)
        {
            // The size is asserted because the next line reads element 0. A failed ASSERT leaves
            // only this helper, and the calling test goes on.
            ASSERT_EQ (roll->getNotes().size(), 1) << what;
            EXPECT_EQ (roll->getNotes()[0].pitch, 72) << what;
            EXPECT_DOUBLE_EQ (roll->getLengthSeconds(), 2.0) << what;
        }

        static std::vector<std::pair<int, int>> noteOns (const juce::MidiBuffer& midi)
        {
            return noteOnsOf (midi);
        }

        ScratchFolder scratch;
        std::unique_ptr<MelvantaAudioProcessor> processor;
        std::unique_ptr<PianoRoll> roll;
        // These records survive makeProcessor, so a test that counts entries has to clear them or
        // know that they are still empty.
        juce::StringArray loadedNames, problems;
        juce::MidiBuffer loadedMidi;
        std::vector<bool> transcriptions;
    };
}

TEST_F (PianoRollFilesTest, aTwoTrackMidiFileBecomesTheTakeAtTheHostTempo)
{
    // Track 0: C4 at beat 0; track 1: E4 at beat 2, ending at beat 3. The file says 90 BPM; the
    // host's 120 counts, so beat 2 is at 1 s. The last event (beat 3, 1.5 s) rounds up to one bar.
    const auto file = midiFile ("Song.MID", { { 0, 60, 0, 480 }, { 1, 64, 960, 1440 } });
    drop ({ file });

    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    EXPECT_EQ (loadedNames, juce::StringArray ("Song"));
    EXPECT_EQ (noteOns (loadedMidi), (std::vector<std::pair<int, int>> { { 60, 0 }, { 64, 44100 } }));
    ASSERT_EQ (roll->getNotes().size(), 2);
    EXPECT_EQ (roll->getNotes()[1].channel, 2) << "the channel of each track's notes is kept";
    // At 120 BPM a bar of four beats lasts 2 s, so the 1.5 s of notes fill one bar, and the loop
    // covers all of it.
    EXPECT_DOUBLE_EQ (roll->getLengthSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (roll->getLoopEnd(), 2.0);
    EXPECT_FALSE (roll->isDragOver());
    EXPECT_TRUE (roll->getDragFileName().isEmpty());

    // The file's own time format places the ticks; lengths round up to whole bars.
    struct Case
    {
        const char* what;
        int ticksPerQuarter;
        double noteTick, endTick;
        int expectedSample;
        double expectedLength;
    };
    // With 960 ticks per quarter, tick 960 is beat 1, which is 0.5 s or sample 22050; read as 480
    // it would land at 44100. In the second row 4.2 * 4 * 480 = 8064 ticks are 16.8 beats or 8.4
    // s, rounded up to 5 bars of 2 s. The last row ends exactly on a bar line and must not gain a
    // bar.
    const Case cases[] = {
        { "960 ticks per quarter", 960, 960, 1920, 22050, 2.0 },
        { "4.2 bars become 5", 480, 0, 4.2 * 4 * 480, 0, 10.0 },
        { "exactly 2 bars stay 2", 480, 0, 8 * 480, 0, 4.0 },
    };
    for (const auto& c : cases)
    {
        loadedNames.clear();
        drop ({ midiFile ("t.midi", { { 1, 62, c.noteTick, c.endTick } }, c.ticksPerQuarter) });
        EXPECT_EQ (loadedNames, juce::StringArray ("t")) << c.what;
        EXPECT_EQ (noteOns (loadedMidi), (std::vector<std::pair<int, int>> { { 62, c.expectedSample } })) << c.what;
        EXPECT_NEAR (roll->getLengthSeconds(), c.expectedLength, 1e-9) << c.what;
    }

    // A different host tempo scales the ticks: at 60 BPM beat 2 is at 2 s.
    processor->setHostTempo (60.0);
    drop ({ file });
    // The same file gave 44100 before, so the tempo is taken at the time of the load.
    EXPECT_EQ (noteOns (loadedMidi), (std::vector<std::pair<int, int>> { { 60, 0 }, { 64, 88200 } }));
}

TEST_F (PianoRollFilesTest, refusedFilesTellTheUserWhyAndLeaveTheTakeAsItWas)
{
    // A valid file, from which the zero-format and truncated cases are made and whose bytes are
    // reused under a .txt name.
    const auto good = makeMidiFileBytes ({ { 1, 60, 0, 480 } });

    // Time format 0: the two bytes after the track count in the header.
    auto zeroFormat = good;
    // The header is a 4-byte tag, a 4-byte length, then the format and the track count with 2
    // bytes each, so the time format sits at offsets 12 and 13.
    static_cast<juce::uint8*> (zeroFormat.getData())[12] = 0;
    static_cast<juce::uint8*> (zeroFormat.getData())[13] = 0;

    juce::MidiFile smpte;
    // 25 frames of 40 subframes make 1000 ticks per second, so the note lasts one second. Such
    // ticks count real time and not beats, and the time format is stored as a negative number.
    smpte.setSmpteTimeFormat (25, 40);
    {
        juce::MidiMessageSequence notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60), 1000.0);
        smpte.addTrack (notes);
    }
    juce::MemoryOutputStream smpteBytes;
    smpte.writeTo (smpteBytes, 1);

    juce::MidiFile tempoOnly;
    tempoOnly.setTicksPerQuarterNote (480);
    {
        juce::MidiMessageSequence track;
        // The file parses without error but holds a tempo event and no note, which must lead to a
        // message of its own.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        tempoOnly.addTrack (track);
    }
    juce::MemoryOutputStream tempoOnlyBytes;
    tempoOnly.writeTo (tempoOnlyBytes, 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* expectedTitle;
        const char* expectedText;
    };
    // The truncated file keeps the 14 header bytes and 6 bytes of the first track chunk, so it
    // breaks off inside the chunk's length field. The .txt case holds valid MIDI and is refused
    // for its extension. In the last case one tick is a quarter note, so tick 100000 lies at
    // 50,000 s; at 44100 Hz that is sample 2,205,000,000, above the 2,147,483,647 an int position
    // can hold.
    const Case cases[] = {
        { "zero.mid", zeroFormat, "Unsupported MIDI File", "0 ticks per quarter note" },
        { "smpte.mid", smpteBytes.getMemoryBlock(), "Unsupported MIDI File", "SMPTE" },
        { "empty.mid", {}, "MIDI File Error", "\"empty.mid\"" },
        { "truncated.mid", juce::MemoryBlock (good.getData(), 20), "MIDI File Error", "\"truncated.mid\"" },
        { "silent.mid", tempoOnlyBytes.getMemoryBlock(), "No Notes", "contains no notes" },
        { "notes.txt", good, "Unsupported File", "neither a MIDI file" },
        { "far.mid", makeMidiFileBytes ({ { 1, 60, 100000, 100001 } }, 1), "MIDI File Too Long", "runs too long" },
    };

    for (const auto& c : cases)
    {
        // Only the problems are cleared. loadedNames must stay empty through the whole loop, and
        // the same starting take has to survive one refusal after another.
        problems.clear();
        const auto file = writeBytes (scratch / c.name, c.bytes);
        drop ({ file });

        ASSERT_EQ (problems.size(), 1) << c.name;
        EXPECT_TRUE (problems[0].startsWith (juce::String (c.expectedTitle) + ": ")) << c.name << ": " << problems[0];
        EXPECT_TRUE (problems[0].contains (c.expectedText)) << c.name << ": " << problems[0];
        EXPECT_TRUE (loadedNames.isEmpty()) << c.name;
        EXPECT_FALSE (roll->isDragOver()) << c.name;
        expectTakeUntouched (c.name);
    }

    // A refused file before a good one: the good one loads and nothing is reported.
    problems.clear();
    // zero.mid is still in the scratch folder from the loop above. Its refusal is not reported,
    // because a later file in the same drop could be loaded.
    drop ({ scratch / "zero.mid", midiFile ("b.mid", { { 1, 65, 0, 480 } }) });
    EXPECT_TRUE (problems.isEmpty());
    EXPECT_EQ (loadedNames, juce::StringArray ("b"));
}

TEST_F (PianoRollFilesTest, whoTakesWhichFiles)
{
    struct Case
    {
        const char* what;
        PluginVariant variant;
        bool generationRoll;
        juce::StringArray files;
        bool interested;
        const char* hoverName;
    };
    // The paths need not exist, as interest during a drag is judged by the names. The hover name
    // is the first file this roll would take: with a.txt and Take.WAV it is Take.WAV, and a
    // generation roll passes over Take.wav to show b.mid.
    const Case cases[] = {
        { "MIDI, any case", PluginVariant::effect, false, { "/x/Song.MID" }, true, "Song.MID" },
        { "audio on the input roll", PluginVariant::effect, false, { "/x/a.txt", "/x/Take.WAV" }, true, "Take.WAV" },
        { "every audio extension", PluginVariant::effect, false, { "a.aif", "b.aiff", "c.flac", "d.ogg", "e.mp3" }, true, "a.aif" },
        { "audio on a generation roll", PluginVariant::effect, true, { "/x/Take.wav" }, false, "" },
        { "MIDI on a generation roll", PluginVariant::effect, true, { "/x/Take.wav", "/x/b.mid" }, true, "b.mid" },
        { "audio in the instrument", PluginVariant::instrument, false, { "/x/Take.wav" }, false, "" },
        { "text", PluginVariant::effect, false, { "/x/notes.txt" }, false, "" },
    };

    for (const auto& c : cases)
    {
        // The variant is fixed when a processor is constructed, so each case gets a new processor
        // and roll.
        makeProcessor (c.variant);
        roll->isGenerationRoll = c.generationRoll;
        EXPECT_EQ (roll->isInterestedInFileDrag (c.files), c.interested) << c.what;
        roll->fileDragEnter (c.files, 0, 0);
        EXPECT_EQ (roll->isDragOver(), c.interested) << c.what;
        EXPECT_EQ (roll->getDragFileName(), juce::String (c.hoverName)) << c.what;
        roll->fileDragExit (c.files);
        EXPECT_FALSE (roll->isDragOver()) << c.what;
    }
}

TEST_F (PianoRollFilesTest, aDroppedWavTranscribesToItsNotesInTheEffectBuildOnly)
{
    ASSERT_TRUE (pianoLineFixture().existsAsFile());
    const auto wav = scratch / "Piano Line.wav";
    ASSERT_TRUE (pianoLineFixture().copyFileTo (wav));
    const auto mid = midiFile ("b.mid", { { 1, 65, 0, 480 } });

    // The WAV first: it is imported and the MIDI file is ignored.
    drop ({ wav, mid });
    EXPECT_TRUE (roll->isTranscribing());
    EXPECT_TRUE (loadedNames.isEmpty());
    // Transcription finishes after the drop has returned, and its callback is delivered while the
    // message loop runs. Without pumping the loop here the vector would stay empty.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! transcriptions.empty(); }, 60000));
    ASSERT_TRUE (transcriptions.front());
    // The fixture's completion callback has cleared this state by now, in the same call that added
    // the entry the loop was waiting for.
    EXPECT_FALSE (roll->isTranscribing());
    const auto notes = noteOnsOf (takeOf (*processor));
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].first, 60);
    EXPECT_EQ (notes[1].first, 64);
    EXPECT_EQ (notes[2].first, 67);
    EXPECT_TRUE (problems.isEmpty());

    // A generation roll of the same processor refuses it, and no transcription starts.
    PianoRoll generationRoll;
    // A second roll on the same processor shows that the refusal depends on the kind of roll,
    // since this processor has just transcribed the same file.
    generationRoll.isGenerationRoll = true;
    generationRoll.setProcessor (processor.get());
    juce::StringArray generationProblems;
    generationRoll.onFileProblem = [&] (const juce::String& title, const juce::String&) { generationProblems.add (title); };
    generationRoll.filesDropped (juce::StringArray (wav.getFullPathName()), 0, 0);
    EXPECT_FALSE (generationRoll.isTranscribing());
    EXPECT_FALSE (processor->isTranscriptionRunning());
    EXPECT_EQ (generationProblems, juce::StringArray ("Audio Not Accepted"));

    // The instrument build: the WAV is refused with a message; together with a MIDI file, the
    // MIDI file loads.
    makeProcessor (PluginVariant::instrument);
    // The new roll holds the one-note take again, so the check below can tell whether the refused
    // file changed anything. The record of problems is still empty from the first part.
    drop ({ wav });
    EXPECT_FALSE (roll->isTranscribing());
    EXPECT_FALSE (processor->isTranscriptionRunning());
    ASSERT_EQ (problems.size(), 1);
    EXPECT_TRUE (problems[0].startsWith ("Audio Not Accepted: "));
    expectTakeUntouched ("instrument, WAV alone");

    problems.clear();
    drop ({ wav, mid });
    EXPECT_EQ (loadedNames, juce::StringArray ("b"));
    EXPECT_TRUE (problems.isEmpty());
}

TEST_F (PianoRollFilesTest, theChooserLoadsWhatItReturnsAndRemembersItsFolder)
{
    // Holds the callback the roll hands to its chooser, so the test decides when the chooser
    // answers and with what.
    std::function<void (const juce::File&)> pendingCallback;
    roll->launchFileChooserForTesting = [&] (std::function<void (const juce::File&)> callback) { pendingCallback = std::move (callback); };

    const auto file = midiFile ("Chosen.mid", { { 1, 62, 0, 480 } });
    auto& load = roll->getLoadButton();
    load.mouseDown (guitest::mouseEvent (load, { 5.0f, 5.0f }));
    ASSERT_TRUE (pendingCallback != nullptr);
    pendingCallback (file);

    EXPECT_EQ (loadedNames, juce::StringArray ("Chosen"));
    EXPECT_EQ (SettingsManager::getInstance().getLastMidiImportFolder ({}), scratch.get().getFullPathName());
    EXPECT_EQ (readConfigJson()["ui"]["lastMidiImportFolder"].toString(), scratch.get().getFullPathName()) << "saved at once";

    // Cancelled (empty) and folder results change nothing, the folder setting included.
    SettingsManager::getInstance().setLastMidiImportFolder ("/elsewhere");
    // The made-up folder set above would be replaced if either result were treated as an import.
    // showLoadFileChooser runs again for each result, so each one is answered through a fresh
    // callback.
    for (const auto& result : { juce::File(), scratch.get() })
    {
        roll->showLoadFileChooser();
        pendingCallback (result);
    }
    EXPECT_EQ (loadedNames.size(), 1);
    EXPECT_EQ (SettingsManager::getInstance().getLastMidiImportFolder ({}), "/elsewhere");

    // A chooser that answers after its roll is gone does nothing.
    roll->showLoadFileChooser();
    // The copy outlives the roll. Calling it with a file that loaded before must neither touch the
    // destroyed roll nor add a name.
    auto late = pendingCallback;
    roll.reset();
    late (file);
    EXPECT_EQ (loadedNames.size(), 1);
}

TEST_F (PianoRollFilesTest, dragOutWritesTheLoopIntoAFreshPrivateFolderEveryTime)
{
    // Notes at 2 s and 3 s; the loop region [2, 4] at 120 BPM is 4 beats = 1920 ticks.
    roll->setMidiData (guitest::notesBuffer ({ { 60, 0.0, 1.0 }, { 64, 2.0, 0.5 }, { 67, 3.0, 2.0 } }, rate), rate, 6.0, 120.0);
    // The first note ends at 1 s, before the region, and must not be exported. The last one sounds
    // from 3 s to 5 s and crosses the region's end.
    roll->setLoopRegion (2.0, 4.0);

    juce::Array<juce::StringArray> drags;
    // Takes the place of the system drag and records the paths that would have been offered.
    roll->performExternalDrag = [&] (const juce::StringArray& files) { drags.add (files); };

    const auto first = roll->dragLoopToHost();
    const auto second = roll->dragLoopToHost();
    ASSERT_EQ (drags.size(), 2);
    EXPECT_EQ (drags[0], juce::StringArray (first.getFullPathName()));

    for (const auto& file : { first, second })
    {
        EXPECT_EQ (file.getFileName(), "melvanta_loop_export.mid");
        EXPECT_TRUE (file.existsAsFile()) << "the first drag's file is not overwritten or removed";
        EXPECT_TRUE (file.getParentDirectory().getParentDirectory() == platform::getPrivateTempFolder());
    }
    // Both exports have the same file name, so separate folders are what keeps the second from
    // replacing the first while a host may still be reading it.
    EXPECT_NE (first.getParentDirectory(), second.getParentDirectory());

    juce::FileInputStream in (first);
    juce::MidiFile read;
    int fileType = -1;
    // The second argument has JUCE pair up note-ons and note-offs while reading, and the third
    // receives the file type, which starts as -1 so that a value left unset shows up.
    ASSERT_TRUE (read.readFrom (in, true, &fileType));
    EXPECT_EQ (fileType, 1);
    EXPECT_EQ (read.getTimeFormat(), 480);
    ASSERT_EQ (read.getNumTracks(), 2);

    const auto& tempoTrack = *read.getTrack (0);
    ASSERT_GT (tempoTrack.getNumEvents(), 0);
    EXPECT_TRUE (tempoTrack.getEventPointer (0)->message.isTempoMetaEvent());
    EXPECT_DOUBLE_EQ (tempoTrack.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5);

    std::vector<std::pair<int, double>> ons;
    double lastOff = 0.0;
    for (const auto* e : *read.getTrack (1))
    {
        if (e->message.isNoteOn())
            ons.emplace_back (e->message.getNoteNumber(), e->message.getTimeStamp());
        else if (e->message.isNoteOff())
            lastOff = juce::jmax (lastOff, e->message.getTimeStamp());
    }
    // Times count from the loop start: E4 at 2 s becomes tick 0, and G4 one second later is 2
    // beats at 120 BPM, 2 * 480 = 960. The first note is absent, and G4's end moves from 5 s to
    // the loop end at 4 s.
    EXPECT_EQ (ons, (std::vector<std::pair<int, double>> { { 64, 0.0 }, { 67, 960.0 } }));
    EXPECT_EQ (lastOff, 1920.0) << "the note running past the loop end is cut there";

    // An empty loop region drags nothing.
    roll->setLoopRegion (4.5, 5.0);
    // G4 still sounds between 4.5 s and 5 s, but no note starts there, and that makes the region
    // empty. The result is a default File, and the drag function is not called.
    EXPECT_EQ (roll->dragLoopToHost(), juce::File());
    EXPECT_EQ (drags.size(), 2);
}
