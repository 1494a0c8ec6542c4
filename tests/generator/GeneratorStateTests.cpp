/*
 * Checks that what a processor saves can be restored: the recorded take, the settings and the list
 * of generations. Some tests call the encode, decode and XML functions directly; the others send a
 * state block through one processor's save and another's load. The take is compared in seconds, so
 * its sample positions depend on the rate of the processor that loads it. Input that is cut short,
 * incomplete or damaged must leave the values it does not validly supply as they were.
 */
#include "generator/GeneratorState.h"
#include "generator/MelvantaAudioProcessor.h"
#include "tests/generator/SimulatedHost.h"
#include "tests/support/SettingsFixture.h"

namespace
{
    class GeneratorStateTest : public SettingsFixture
    {
    protected:
        // The base fixture is set up before start(), because start() works on what the fixture has
        // prepared.
        void SetUp() override
        {
            SettingsFixture::SetUp();
            start();
        }

        static juce::MemoryBlock saveState (MelvantaAudioProcessor& p)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            return block;
        }

        // Each field follows from the index, so a test can rebuild the expected generation instead
        // of keeping a copy. Index 53 gives note 65 (60 + 53 % 12), events at samples 53 and 153,
        // and timestamp 1053.
        static Generation makeGeneration (int index, bool favourite)
        {
            Generation g;
            g.id = juce::String::formatted ("%032x", index);
            g.filename = "Gen-" + juce::String (index) + ".mid";
            g.midi = oneNoteClip (60 + index % 12, index, index + 100);
            g.isFavorite = favourite;
            g.timestamp = 1000 + index;
            return g;
        }
    };
}

TEST_F (GeneratorStateTest, aOneNoteTakeEncodesAsTheKnownRecordStream)
{
    // The text is fixed in both directions, because states that are already saved hold it. A
    // matching change to encoder and decoder would pass a round trip but still fail here.
    juce::MidiBuffer take;
    take.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_EQ (encodeRecordingMidi (take, 44100.0), "AAAAAAAAAAADAAAAkDxk");

    const auto decoded = decodeRecordingMidi ("AAAAAAAAAAADAAAAkDxk", 44100.0);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (eventsOf (*decoded), eventsOf (take));
}

TEST_F (GeneratorStateTest, recordStreamsStopAtTheFirstBadRecordAndKeepWhatCameBefore)
{
    // A generation's record for a three-byte message takes 11 bytes: a four-byte position, a
    // four-byte size and the message. Two notes' events therefore make 22 bytes, with the second
    // record starting at byte 11.
    const auto full = oneNoteClip (60, 10, 20);
    juce::MemoryOutputStream bytes;
    juce::Base64::convertFromBase64 (bytes, encodeGenerationMidi (full));
    const auto data = bytes.getMemoryBlock();

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        size_t expectedEvents;
    };
    // Keeps only the first bytes. A size of 21 loses the last message byte, and 11 + 6 = 17 ends
    // halfway through the second record's size, which covers bytes 15 to 18.
    auto cut = [&] (size_t size) { return juce::MemoryBlock (data.getData(), size); };
    auto withSize = [&] (int size) {
        auto block = data;
        // Writes the size lowest byte first, so 257 becomes 1, 1, 0, 0. The first record stays
        // untouched, which is why one event is still expected.
        juce::uint8* p = static_cast<juce::uint8*> (block.getData()) + 11 + 4;   // second record's size
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) ((juce::uint32) size >> (8 * i));
        return block;
    };

    const Case cases[] = {
        { "whole", data, 2 },
        { "cut inside the second record", cut (data.getSize() - 1), 1 },
        { "cut inside a size", cut (11 + 6), 1 },
        { "second size 0", withSize (0), 1 },
        { "second size 257", withSize (257), 1 },
    };

    for (const auto& c : cases)
    {
        const auto decoded = decodeGenerationMidi (juce::Base64::toBase64 (c.block.getData(), c.block.getSize()));
        // A damaged record still gives a buffer with the events before it. Only text that is not
        // base64 gives no value at all, as the last check of this test shows.
        ASSERT_TRUE (decoded.has_value()) << c.what;
        EXPECT_EQ ((size_t) decoded->getNumEvents(), c.expectedEvents) << c.what;
    }

    EXPECT_FALSE (decodeGenerationMidi ("not base64!").has_value());
}

TEST_F (GeneratorStateTest, saveAndLoadKeepTheTakeTheSettingsAndTheGenerations)
{
    juce::MemoryBlock state;
    {
        MelvantaAudioProcessor p (PluginVariant::effect);
        p.prepareToPlay (48000.0, 512);
        // The processor is already prepared at 48 kHz, so these sample positions are taken at that
        // rate. Setting the take before preparing would give it other times.
        p.setRecording (oneNoteClip (60, 48000, 96000));   // 1 s and 2 s in
        p.setPadToBar (false);
        p.setAutoRecordOnPlay (false);
        p.setRecordingDuration (2.5);
        p.setInputLoopRegion (0.5, 2.0);

        // Sets fields that makeGeneration leaves at their defaults, so that a field dropped on
        // saving shows up as a difference after loading.
        auto g = makeGeneration (7, true);
        g.parameters = juce::JSON::parse (R"({"variationCount": 3})");
        g.loopEndTime = 4.0;
        g.targetReceiverUuid = "receiver-7";
        p.getGenerationManager().addGeneration (g);
        state = saveState (p);
    }

    // A host restores before it prepares, at the default rate: the 48 kHz take keeps its timing
    // once the host prepares at 48 kHz.
    MelvantaAudioProcessor q (PluginVariant::effect);
    q.setStateInformation (state.getData(), (int) state.getSize());
    q.prepareToPlay (48000.0, 512);

    EXPECT_EQ (q.getRecorder().getState(), RecordState::stopped);
    EXPECT_EQ (eventsOf (q.getRecorder().getRecorded()), eventsOf (oneNoteClip (60, 48000, 96000)));
    EXPECT_FALSE (q.isPadToBarEnabled());
    EXPECT_FALSE (q.isAutoRecordOnPlay());
    EXPECT_DOUBLE_EQ (q.getRecordingDuration(), 2.5);
    EXPECT_DOUBLE_EQ (q.getInputLoopStart(), 0.5);
    EXPECT_DOUBLE_EQ (q.getInputLoopEnd(), 2.0);

    const auto& restored = q.getGenerationManager().getGenerations();
    ASSERT_EQ (restored.size(), 1);
    const auto& g = restored.getReference (0);
    EXPECT_EQ (g.id, makeGeneration (7, true).id);
    EXPECT_TRUE (g.isFavorite);
    EXPECT_EQ (g.timestamp, 1007);
    EXPECT_EQ (g.targetReceiverUuid, "receiver-7");
    EXPECT_DOUBLE_EQ (g.loopEndTime, 4.0);
    EXPECT_EQ ((int) g.parameters["variationCount"], 3);
    // The generation's events come back at samples 7 and 107 unchanged, unlike the take, which is
    // converted to the rate of the processor.
    EXPECT_EQ (eventsOf (g.midi), eventsOf (makeGeneration (7, true).midi));

    // The same take, restored into a processor already running at 44.1 kHz, keeps its seconds.
    MelvantaAudioProcessor r (PluginVariant::effect);
    r.prepareToPlay (44100.0, 512);
    r.setStateInformation (state.getData(), (int) state.getSize());
    // One second and two seconds in are samples 48000 and 96000 at 48 kHz, and 44100 and 88200
    // here.
    EXPECT_EQ (eventsOf (r.getRecorder().getRecorded()), eventsOf (oneNoteClip (60, 44100, 88200)));
}

TEST_F (GeneratorStateTest, aRestoreOfTwoHundredAndFiftyKeepsTheNewestAndTheFavourites)
{
    // The state is built straight from the data, so all 250 generations reach the restore without
    // passing through a processor first.
    GeneratorStateData data;
    for (int i = 0; i < 250; ++i)
        data.generations.add (makeGeneration (i, i < 3));   // the three oldest are favourites

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*createGeneratorStateXml (data), state);

    MelvantaAudioProcessor p (PluginVariant::instrument);
    p.setStateInformation (state.getData(), (int) state.getSize());

    const auto& list = p.getGenerationManager().getGenerations();
    // The three favourites take three of the 200 places and leave 197 for the newest others: 250 -
    // 197 = 53, so indices 53 to 249 remain. The order is kept, which puts number 53 right after
    // the favourites.
    ASSERT_EQ (list.size(), 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.getReference (i).id, makeGeneration (i, true).id);
    EXPECT_EQ (list.getReference (3).id, makeGeneration (53, false).id);
    EXPECT_EQ (list.getLast().id, makeGeneration (249, false).id);
    EXPECT_TRUE (readLog().contains ("Restored 200 generations from state"));
}

TEST_F (GeneratorStateTest, missingAndPartialItemsLeaveTheRestAlone)
{
    MelvantaAudioProcessor p (PluginVariant::effect);
    p.setInputLoopRegion (1.0, 3.0);
    p.getGenerationManager().addGeneration (makeGeneration (1, false));

    // loopStart without loopEnd, no Generations element, an idle recorder's state.
    juce::XmlElement xml ("Whatever");
    // A loop region needs both ends. Taking the start alone would give 9.0 to 3.0, so the start is
    // ignored and 1.0 stays.
    xml.setAttribute ("loopStart", 9.0);
    xml.setAttribute ("padToBar", "yes");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_DOUBLE_EQ (p.getInputLoopStart(), 1.0);
    EXPECT_TRUE (p.isPadToBarEnabled());
    // A state without a Generations element leaves the present list alone rather than emptying it.
    EXPECT_EQ (p.getGenerationManager().getGenerations().size(), 1);
    EXPECT_EQ (p.getRecorder().getState(), RecordState::idle);

    // Garbage changes nothing; an idle recorder saves no take.
    const char junk[] = "VC2!\xff\xff";
    // Six bytes are too few for the eight-byte header of marker and length, so there is no text to
    // read.
    p.setStateInformation (junk, 6);
    EXPECT_EQ (p.getGenerationManager().getGenerations().size(), 1);

    // saveState runs twice, once for the pointer and once for the size. Both temporary blocks live
    // until the full expression ends, so the pointer stays valid while the XML is read.
    const auto saved = juce::AudioProcessor::getXmlFromBinary (saveState (p).getData(), (int) saveState (p).getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_FALSE (saved->hasAttribute ("recordedMidi"));
    EXPECT_FALSE (saved->hasAttribute ("recordingTempo"));

    // A Gen without tempo or timestamp gets 120 and 0.
    juce::XmlElement bare ("MelvantaState");
    bare.createNewChildElement ("Generations")->createNewChildElement ("Gen")->setAttribute ("id", "x");
    const auto read = readGeneratorStateXml (bare, 44100.0);
    ASSERT_TRUE (read.generations.has_value());
    EXPECT_DOUBLE_EQ (read.generations->getReference (0).generationTempo, 120.0);
    EXPECT_EQ (read.generations->getReference (0).timestamp, 0);
    EXPECT_TRUE (read.generations->getReference (0).parameters.isVoid());
}

TEST_F (GeneratorStateTest, takePositionsSurviveManySavesAndReloads)
{
    // Positions next to round values, such as 99 and 44099, are the ones that a conversion to time
    // and back would shift if it cut off instead of rounding.
    juce::MidiBuffer take;
    for (int position : { 1, 99, 100, 2000, 44099, 123457 })
        take.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto current = take;
        // Twenty cycles make a small loss add up: one sample lost per cycle would move an event by
        // 20. A failed decode becomes an empty buffer, which then fails the comparison below.
        for (int cycle = 0; cycle < 20; ++cycle)
            current = decodeRecordingMidi (encodeRecordingMidi (current, rate), rate).value_or (juce::MidiBuffer());
        EXPECT_EQ (eventsOf (current), eventsOf (take)) << rate;
    }
}

// A damaged project can hand back any bytes. The XML reader ran past the end of a text that stops
// inside a multi-byte character, and looped for ever on a processing instruction inside an element;
// such states are refused whole, the take and history stay as they were, and the processor still
// saves.
TEST_F (GeneratorStateTest, aDamagedStateIsRefusedAndLeavesTheProcessorAsItWas)
{
    // Builds the marker, the declared length and the text by hand, so that the declared length can
    // disagree with the number of bytes that follow.
    const auto wrap = [] (const std::string& text, int declaredLength) {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);   // "VC2!"
        out.writeInt (declaredLength);
        out.write (text.data(), text.size());
        return out.getMemoryBlock();
    };
    const auto readFile = [] (const juce::File& file) {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    };
    const std::string valid = "<?xml version=\"1.0\"?><MelvantaState padToBar=\"0\"><Generations/></MelvantaState>";
    // Forty characters end inside the attribute name, after "padT". The two bytes added begin a
    // three-byte character whose last byte is absent.
    const auto cutCharacter = valid.substr (0, 40) + "\xe2\x82";
    // A scan that took the zero as the end of the text would not reach the incomplete four-byte
    // character behind it.
    const auto withNull = valid.substr (0, 40) + std::string (1, '\0') + "\xf0\x9f";

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] {
        { "ends inside a character", wrap (cutCharacter, (int) cutCharacter.size() + 1) },
        { "a length past the end", wrap (cutCharacter, 1 << 30) },
        { "a zero length", wrap (valid, 0) },
        { "a negative length", wrap (valid, -8) },
        { "not UTF-8 at all", wrap ("<MelvantaState padToBar=\"\xff\xfe\"/>", 40) },
        { "a bad byte after a zero", wrap (withNull, (int) withNull.size()) },
        { "found by fuzzing", readFile (juce::File (MELVANTA_GENERATOR_TEST_DATA).getChildFile ("state-found-by-fuzzing.bin")) },
        { "an instruction inside an element, then text (hung the reader)",
          readFile (juce::File (MELVANTA_GENERATOR_TEST_DATA).getChildFile ("state-that-hung-the-xml-reader.bin")) },
    };

    MelvantaAudioProcessor p (PluginVariant::effect);
    p.prepareToPlay (48000.0, 512);
    p.getGenerationManager().addGeneration (makeGeneration (1, false));
    // The whole saved block is the reference, so a change to any saved setting shows, not only one
    // to the list. The same processor takes each case in turn.
    const auto before = saveState (p);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A data file that could not be read gives an empty block. Stopping here keeps such a case
        // from passing without having tested anything.
        ASSERT_GT (c.bytes.getSize(), 8u);
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        EXPECT_EQ (p.getGenerationManager().getGenerations().size(), 1);
        EXPECT_EQ (saveState (p), before);
    }

    // What the reader refuses, it refuses alone: the same text, whole, restores.
    const auto whole = wrap (valid, (int) valid.size() + 1);
    EXPECT_NE (parseGeneratorStateBinary (whole.getData(), (int) whole.getSize()), nullptr);
}
