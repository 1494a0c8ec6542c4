/*
 * Runs built plug-in bundles in a host process and checks what comes out of them: MIDI events with
 * their sample positions, a written MIDI file, and the peak of each audio channel. Each test makes
 * its own scratch folder, turns its input into command-line arguments, runs the host to the end
 * and asserts a zero exit code before it looks at the results. Small helpers turn the JSON result
 * into plain vectors, so expected and actual values compare directly. The MIDI and audio tests are
 * parameterised over bundles, while the MIDI file test runs once and also reads the output file
 * back.
 */
#include "BuiltBundles.h"
#include "HostProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

namespace
{
    using SampleAndBytes = std::pair<juce::int64, juce::String>;

    // Keeps the events in the order the host lists them. If the result holds no such array the
    // vector is empty, so a comparison with expected events fails instead of crashing.
    std::vector<SampleAndBytes> midiOutOf (const HostOutcome& result)
    {
        std::vector<SampleAndBytes> events;
        if (auto* list = result.json["midiOut"].getArray())
            for (const auto& e : *list)
                events.emplace_back ((juce::int64) e["sample"], e["bytes"].toString());
        return events;
    }

    // One peak per output channel, in channel order. A missing array gives an empty vector, so
    // callers must check the size before they index it.
    std::vector<double> peaksOf (const HostOutcome& result)
    {
        std::vector<double> peaks;
        if (auto* list = result.json["audioOut"]["peaks"].getArray())
            for (const auto& p : *list)
                peaks.push_back ((double) p);
        return peaks;
    }

    // Each event becomes two arguments: { 37, "914050" } turns into --event and 37:914050.
    juce::StringArray eventArgs (const std::vector<SampleAndBytes>& events)
    {
        juce::StringArray args;
        for (const auto& [sample, bytes] : events)
            args.addArray ({ "--event", juce::String (sample) + ":" + bytes });
        return args;
    }

    // Notes, controllers and pitch bend on two channels; several fall on the first or last sample
    // of a 512-sample block and several share a block, where a host or a plug-in that moves
    // controllers to the block start would show it.
    const std::vector<SampleAndBytes> midiIn {
        { 0, "903C64" },
        { 37, "914050" },
        { 300, "B00764" },
        { 511, "B0407F" },
        { 512, "E00040" },
        { 777, "E07F7F" },
        { 1000, "803C00" },
        { 1500, "E10000" },
        { 1501, "B10120" },
        { 2047, "814040" },
        { 3333, "9F7F01" },
        { 3334, "8F7F00" },
    };

    class HostRunMidi : public ::testing::TestWithParam<BuiltBundle>
    {
    };
}

TEST_P (HostRunMidi, generatorPassesNotesControllersAndPitchBendThroughOnTheirSamples)
{
    HostScratchFolder scratch;
    // Eight blocks of 512 cover samples 0 to 4095, so the last event, at 3334, falls inside the
    // run.
    auto args = juce::StringArray { "run", getBundle (GetParam()).getFullPathName(), "--block-size", "512", "--blocks", "8" };
    args.addArray (eventArgs (midiIn));

    const auto result = HostProcess::run (scratch, args);

    ASSERT_EQ (result.exitCode, 0) << result.describe();
    EXPECT_EQ ((int) result.json["midiIn"]["unsent"], 0);
    // Compares position, bytes and order together: a lost, added, moved or reordered event fails.
    EXPECT_EQ (midiOutOf (result), midiIn) << result.describe();
}

// The label becomes part of the test name, so it must be unique among the values and hold only
// characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P (BothGeneratorBuilds, HostRunMidi,
                          ::testing::Values (BuiltBundle::master, BuiltBundle::masterInstrument),
                          [] (const auto& info) { return getBundleLabel (info.param).toStdString(); });

TEST (HostRunMidiFile, generatorTurnsAMidiFileIntoTheSameMidiFile)
{
    HostScratchFolder scratch;
    const auto inFile = scratch / "in.mid";
    const auto outFile = scratch / "out.mid";

    // 480 ticks per quarter at 120 bpm and 48 kHz: one tick is 50 samples.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 240.0);
    track.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 480.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 960.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    {
        juce::FileOutputStream stream (inFile);
        // The inner scope closes the stream, so the file is completely written before the host
        // process opens it.
        ASSERT_TRUE (stream.openedOk() && midi.writeTo (stream));
    }

    const auto result = HostProcess::run (scratch, { "run", getBundle (BuiltBundle::master).getFullPathName(),
                                                     "--tempo", "120", "--sample-rate", "48000", "--block-size", "512",
                                                     "--blocks", "100", "--midi-in", inFile.getFullPathName(),
                                                     "--midi-out", outFile.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.describe();

    // Ticks times 50 give the samples: 240 becomes 12000 and 960 becomes 48000, inside the 51200
    // samples of the run. Pitch wheel 12000 is 93 * 128 + 96, sent low seven bits first as 60 5D.
    const std::vector<SampleAndBytes> expected { { 0, "903C64" }, { 12000, "B0075A" }, { 24000, "E0605D" }, { 48000, "803C00" } };
    EXPECT_EQ (midiOutOf (result), expected);

    juce::FileInputStream stream (outFile);
    juce::MidiFile written;
    // With false, JUCE adds no note-offs for notes left open, so a lost note-off is not covered
    // up.
    ASSERT_TRUE (stream.openedOk() && written.readFrom (stream, false));
    ASSERT_EQ (written.getNumTracks(), 1);

    std::vector<std::pair<double, juce::String>> events;
    // Meta events are left out, so only channel messages count. Group size 0 writes the hex
    // without spaces, and upper case matches the expected strings.
    for (const auto* holder : *written.getTrack (0))
        if (! holder->message.isMetaEvent())
            events.emplace_back (holder->message.getTimeStamp(),
                                 juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize(), 0).toUpperCase());

    // The host writes 960 ticks per quarter note.
    const std::vector<std::pair<double, juce::String>> expectedTicks { { 0.0, "903C64" }, { 480.0, "B0075A" }, { 960.0, "E0605D" }, { 1920.0, "803C00" } };
    // At twice the input's resolution each tick count doubles: the controller at 240 comes back at
    // 480.
    EXPECT_EQ (written.getTimeFormat(), 960);
    EXPECT_EQ (events, expectedTicks);
}

namespace
{
    // One audio run: the bundle, its input setup and signal, and the absolute peak expected on
    // each output channel.
    struct AudioCase
    {
        const char* label;
        BuiltBundle bundle;
        const char* inputLayout;   // nullptr: the plug-in's default
        const char* signal;
        double leftPeak, rightPeak;
    };

    // The dc signal holds 0.25 on the first input channel and 0.5 on the second.
    const AudioCase audioCases[] {
        { "MasterStereoKeepsEachChannel", BuiltBundle::master, "stereo", "dc", 0.25, 0.5 },
        { "MasterMonoFeedsBothChannels", BuiltBundle::master, "mono", "dc", 0.25, 0.25 },
        { "MasterSineAtFullLevel", BuiltBundle::master, "stereo", "sine", 0.5, 0.5 },
        { "MasterWithoutInputIsSilent", BuiltBundle::master, "disabled", "dc", 0.0, 0.0 },
        { "MasterInstrumentIsSilent", BuiltBundle::masterInstrument, nullptr, "dc", 0.0, 0.0 },
        { "ReceiverIsSilent", BuiltBundle::receiver, nullptr, "dc", 0.0, 0.0 },
        { "ReceiverInstrumentIsSilent", BuiltBundle::receiverInstrument, nullptr, "dc", 0.0, 0.0 },
    };

    class HostRunAudio : public ::testing::TestWithParam<AudioCase>
    {
    };
}

TEST_P (HostRunAudio, outputPeaksPerChannel)
{
    const auto& c = GetParam();
    HostScratchFolder scratch;

    // Notes go in too: none of the builds is a sound source.
    auto args = juce::StringArray { "run", getBundle (c.bundle).getFullPathName(), "--block-size", "256",
                                    "--blocks", "20", "--audio-in", c.signal, "--event", "0:903C7F", "--event", "3000:803C00" };
    // Without the option the plug-in keeps its own default input layout.
    if (c.inputLayout != nullptr)
        args.addArray ({ "--input", c.inputLayout });

    const auto result = HostProcess::run (scratch, args);
    ASSERT_EQ (result.exitCode, 0) << result.describe();

    EXPECT_EQ ((int) result.json["audioOut"]["channels"], 2);
    EXPECT_EQ ((int) result.json["audioOut"]["nonFiniteSamples"], 0);

    const auto peaks = peaksOf (result);
    // Must stop the test here, since the lines below index both channels.
    ASSERT_EQ (peaks.size(), 2u) << result.describe();
    EXPECT_NEAR (peaks[0], c.leftPeak, 1.0e-3);
    EXPECT_NEAR (peaks[1], c.rightPeak, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Builds, HostRunAudio, ::testing::ValuesIn (audioCases),
                          [] (const auto& info) { return std::string (info.param.label); });
