/*
 * Checks how generations become MIDI files: the names they get, the bytes written, the loop length
 * and the export of a selection into a folder. Content tests build a Generation in memory, pass it
 * to GenerationMidiExport and parse the result with juce::MidiFile, so they check what another
 * reader would see. Note positions go in as samples and come out as ticks, which makes sample
 * rate, tempo and the 480 division meet in each expected number. The export tests work on real
 * files in a ScratchFolder.
 */
#include "tests/support/ScratchFolder.h"
#include "ui/generations/GenerationMidiExport.h"

#include <gtest/gtest.h>

namespace
{
    // Event positions scale with sampleRate, so the notes start at 0 s and 0.5 s and the last one
    // ends at 1 s whatever the rate. The tempo does not move them in time; it only changes which
    // tick they land on.
    Generation makeGeneration (const juce::String& filename, double tempo = 120.0, double sampleRate = 44100.0)
    {
        Generation generation;
        generation.id = juce::Uuid().toString().removeCharacters ("-");
        generation.filename = filename;
        generation.generationTempo = tempo;
        generation.sampleRateHz = sampleRate;
        // A quarter note at the start and one a beat later (at 120 BPM).
        generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        generation.midi.addEvent (juce::MidiMessage::noteOff (1, 60), (int) (0.5 * sampleRate));
        generation.midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), (int) (0.5 * sampleRate));
        generation.midi.addEvent (juce::MidiMessage::noteOff (1, 64), (int) (1.0 * sampleRate));
        return generation;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read the test is marked as failed but the caller still gets a MidiFile and goes on.
    juce::MidiFile readMidiFile (const juce::File& file)
    {
        juce::FileInputStream in (file);
        juce::MidiFile midiFile;
        EXPECT_TRUE (in.openedOk() && midiFile.readFrom (in)) << file.getFullPathName();
        return midiFile;
    }
}

TEST (GenerationMidiExport, makeMidiFileName_keepsLettersDigitsSpacesDashesUnderscores)
{
    // The base is what stands before the last dot, and each character outside the kept set becomes
    // one underscore. In "../../etc/passwd" the last dot is the fifth character, so the base is
    // "../." and gives four underscores. In "a.b.mid" the first dot belongs to the base and is
    // replaced.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "ShrinkExpand_3.mid", "ShrinkExpand_3.mid" },
        { "Band: Bass.mid", "Band_ Bass.mid" },
        { "", "track.mid" },
        { ".mid", "_mid.mid" },   // no name before the dot: the whole name is the base
        { "b/c.mid", "b_c.mid" },
        { "../../etc/passwd", "____.mid" },   // the last dot ends the base
        { "../evil.mid", "___evil.mid" },
        { "noext", "noext.mid" },
        { "a.b.mid", "a_b.mid" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GenerationMidiExport::makeMidiFileName (c.in), juce::String (c.out)) << c.in;

    // Letters outside ASCII are kept too. CharPointer_UTF8 is needed because juce::String does not
    // read a plain char pointer as UTF-8.
    EXPECT_EQ (GenerationMidiExport::makeMidiFileName (juce::String (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge.mid"))),
               juce::String (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge.mid")));
}

TEST (GenerationMidiExport, makeDragFileName_numbersEveryFileSoEqualNamesStayApart)
{
    const juce::StringArray names { "a.mid", "a.mid", "b/c.mid" };
    const juce::StringArray expected { "01_a.mid", "02_a.mid", "03_b_c.mid" };

    for (int k = 1; k <= names.size(); ++k)
        EXPECT_EQ (GenerationMidiExport::makeDragFileName (k, names[k - 1]), expected[k - 1]);

    // Two digits are a minimum width, not a limit: 1 is padded to 01, while 123 keeps its three
    // digits.
    EXPECT_EQ (GenerationMidiExport::makeDragFileName (123, "x.mid"), "123_x.mid");
}

TEST (GenerationMidiExport, makeMidiFileData_writesTypeOneWithTempoTrackAt480Ppq)
{
    const struct
    {
        double tempo;
        // The file stores whole microseconds: 60000000 / 140 = 428571.43 is written as 428571.
        int microsecondsPerQuarter;
        double secondsPerQuarter;
    } cases[] = {
        { 120.0, 500000, 0.5 },
        { 140.0, 428571, 60.0 / 140.0 },
        { 0.0, 500000, 0.5 },   // no tempo: 120
    };

    for (const auto& c : cases)
    {
        auto generation = makeGeneration ("x.mid", c.tempo);
        // The fallback rate differs from the generation's own 44100 on purpose. If it were used
        // here, sample 22050 would be read as 0.459 s and land on tick 441 instead of 480 at 120
        // BPM.
        const auto data = GenerationMidiExport::makeMidiFileData (generation, 48000.0);
        // The header chunk takes 14 bytes, and the raw reads below go up to bytes[13]. Its numbers
        // are big-endian, hence the shifts.
        ASSERT_GT (data.getSize(), 14u);

        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "MThd");
        EXPECT_EQ ((bytes[8] << 8) | bytes[9], 1) << "format";
        EXPECT_EQ ((bytes[10] << 8) | bytes[11], 2) << "tracks";
        EXPECT_EQ ((bytes[12] << 8) | bytes[13], 480) << "division";

        // With false the stream reads straight from data without a copy, so data has to outlive
        // it.
        juce::MemoryInputStream in (data, false);
        juce::MidiFile file;
        ASSERT_TRUE (file.readFrom (in));
        ASSERT_EQ (file.getNumTracks(), 2);

        const auto* tempoTrack = file.getTrack (0);
        ASSERT_GE (tempoTrack->getNumEvents(), 1);
        const auto& tempoEvent = tempoTrack->getEventPointer (0)->message;
        ASSERT_TRUE (tempoEvent.isTempoMetaEvent());
        EXPECT_EQ (tempoEvent.getTimeStamp(), 0.0);
        const auto* meta = tempoEvent.getMetaEventData();
        EXPECT_EQ ((meta[0] << 16) | (meta[1] << 8) | meta[2], c.microsecondsPerQuarter) << c.tempo;

        // At 120 BPM the second note starts a beat in: tick 480; at 140 BPM 0.5 s is 560 ticks.
        const auto tempo = c.tempo > 0.0 ? c.tempo : 120.0;
        // Timestamps stay in ticks after readFrom, as nothing converts them to seconds.
        juce::Array<double> noteOnTicks;
        for (const auto* event : *file.getTrack (1))
            if (event->message.isNoteOn())
                noteOnTicks.add (event->message.getTimeStamp());

        ASSERT_EQ (noteOnTicks.size(), 2);
        EXPECT_EQ (noteOnTicks[0], 0.0);
        EXPECT_EQ (noteOnTicks[1], (double) juce::roundToInt (0.5 * tempo / 60.0 * 480.0));
    }
}

TEST (GenerationMidiExport, makeMidiFileData_usesFallbackRateAndClosesRetriggeredNotes)
{
    Generation generation;
    generation.sampleRateHz = 0.0;
    generation.generationTempo = 120.0;
    generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The same key is struck again while its first note still sounds, with no note-off between
    // them in the source.
    generation.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 24000);   // 0.5 s at 48 kHz
    generation.midi.addEvent (juce::MidiMessage::noteOff (1, 60), 48000);

    const auto data = GenerationMidiExport::makeMidiFileData (generation, 48000.0);
    juce::MemoryInputStream in (data, false);
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (in));

    juce::StringArray events;
    for (const auto* event : *file.getTrack (1))
        if (event->message.isNoteOnOrOff())
            events.add ((event->message.isNoteOn() ? "on@" : "off@") + juce::String (event->message.getTimeStamp()));

    // The added note-off must come before the note-on at the same tick, or it would end the new
    // note. Tick 480 also proves the fallback rate: 24000 samples at 44100 would give about 522.
    EXPECT_EQ (events.joinIntoString (" "), juce::String ("on@0 off@480 on@480 off@960"));
}

TEST (GenerationMidiExport, generationLoopSeconds_prefersTheLoopRegion)
{
    auto generation = makeGeneration ("x.mid");
    // Without a loop region the length is the time of the last event, sample 44100 at 44100 Hz.
    EXPECT_DOUBLE_EQ (GenerationMidiExport::generationLoopSeconds (generation), 1.0);

    generation.loopStartTime = 0.5;
    generation.loopEndTime = 2.5;
    // 2.5 - 0.5 = 2.0, although the notes last only 1 s: the region is not cut to the notes.
    EXPECT_DOUBLE_EQ (GenerationMidiExport::generationLoopSeconds (generation), 2.0);

    EXPECT_DOUBLE_EQ (GenerationMidiExport::generationLoopSeconds (Generation()), 0.0);
}

// Two generations called a.mid must not overwrite each other, a name with a separator must not
// escape the chosen folder, and a file that could not be written is reported.
TEST (GenerationMidiExport, exportToFolder_namesAreUniqueSafeAndFailuresReported)
{
    ScratchFolder scratch;
    // The target is one level below the scratch folder, so a file that escaped through "../" would
    // land in the scratch folder, where the test looks for it.
    const auto folder = scratch.get().getChildFile ("export");
    ASSERT_TRUE (folder.createDirectory());

    auto first = makeGeneration ("a.mid", 120.0);
    // Differs from the first name only in case. That counts as a clash, as some file systems treat
    // both names as one file; the second gets _2 but keeps its capital.
    auto second = makeGeneration ("A.mid", 90.0);
    auto third = makeGeneration ("../escape.mid");
    auto fourth = makeGeneration ("blocked.mid");

    // A folder in the way makes the write fail, even for a user who may write anywhere.
    ASSERT_TRUE (folder.getChildFile ("blocked.mid").createDirectory());

    const juce::Array<const Generation*> selection { &first, &second, &third, &fourth };
    EXPECT_EQ (GenerationMidiExport::makeUniqueExportNames (selection),
               juce::StringArray ({ "a.mid", "A_2.mid", "___escape.mid", "blocked.mid" }));

    const auto report = GenerationMidiExport::exportToFolder (selection, folder, 44100.0);

    ASSERT_EQ (report.written.size(), 3);
    for (const auto& file : report.written)
        EXPECT_EQ (file.getParentDirectory(), folder);

    EXPECT_FALSE (scratch.get().getChildFile ("escape.mid").exists());
    EXPECT_EQ (report.failedNames, juce::StringArray ({ "blocked.mid" }));
    EXPECT_TRUE (GenerationMidiExport::describeFailures (report, folder).contains ("blocked.mid"));

    // The two a's are different files: 120 and 90 BPM.
    const auto tempoOf = [] (const juce::File& file) {
        auto midi = readMidiFile (file);
        juce::MidiMessageSequence tempos;
        midi.findAllTempoEvents (tempos);
        // Returning 0.0 when there is no tempo event makes the comparison fail instead of reading
        // a missing event.
        return tempos.getNumEvents() > 0 ? tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote() : 0.0;
    };
    EXPECT_DOUBLE_EQ (tempoOf (folder.getChildFile ("a.mid")), 0.5);
    // 60 / 90 s is stored as 666667 microseconds, about 3.3e-7 s off, so only a near match can be
    // asked for.
    EXPECT_NEAR (tempoOf (folder.getChildFile ("A_2.mid")), 60.0 / 90.0, 1e-6);
}

TEST (GenerationMidiExport, exportToFolder_againReplacesItsOwnFiles)
{
    ScratchFolder scratch;
    auto first = makeGeneration ("a.mid");
    auto second = makeGeneration ("a.mid");
    const juce::Array<const Generation*> selection { &first, &second };

    // A stale file of the same name from elsewhere is replaced too.
    scratch.get().getChildFile ("a.mid").replaceWithText ("not midi");

    const auto once = GenerationMidiExport::exportToFolder (selection, scratch.get(), 44100.0);
    // The bytes are read before the second export, which writes to the same path.
    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (scratch.get().getChildFile ("a.mid").loadFileAsData (firstBytes));

    const auto twice = GenerationMidiExport::exportToFolder (selection, scratch.get(), 44100.0);
    juce::MemoryBlock secondBytes;
    ASSERT_TRUE (scratch.get().getChildFile ("a.mid").loadFileAsData (secondBytes));

    EXPECT_EQ (once.written, twice.written);
    EXPECT_EQ (firstBytes, secondBytes);
    // Still two files: the _2 suffix settles clashes inside one selection, and files already in
    // the folder do not push the numbers up.
    EXPECT_EQ (scratch.get().findChildFiles (juce::File::findFiles, false, "*").size(), 2);
    EXPECT_EQ (readMidiFile (scratch.get().getChildFile ("a.mid")).getNumTracks(), 2);
}
