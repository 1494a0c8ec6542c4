#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** What the host is asked to do. */
enum class HostCommand
{
    help,
    info,
    layouts,
    run,
    screenshot,
    interact
};

/** The signal fed to the plug-in's input bus during a run. */
enum class InputSignal
{
    silence,
    sine,
    dc
};

/** One MIDI message at an absolute sample position from the start of a run. */
struct TimedMidiMessage
{
    juce::int64 sample = 0;
    juce::MidiMessage message;
};

/** Everything the command line can set, with the defaults a plain `run` uses. */
struct HostOptions
{
    HostCommand command = HostCommand::help;
    juce::File bundle;
    juce::File screenshotFile;
    juce::File interactFolder;   // interact: where it writes ready.json and grabs the PNGs asked for

    double sampleRate = 48000.0;
    int blockSizeSamples = 512;
    int numBlocks = 16;
    int numInstances = 1;

    double tempoBpm = 120.0;
    bool isPlaying = true;
    std::vector<int> stopAtBlocks;    // the transport stops at the start of these blocks
    std::vector<int> startAtBlocks;   // a stopped transport starts again at the start of these blocks
    double ppqStart = 0.0;
    juce::int64 timeStartSamples = 0;

    /** JUCE's VST3 hosting hands controllers, pitch bend and channel pressure to a plug-in as
        parameter changes at the start of the block, whatever their position in it. Cutting the
        block where such a message falls keeps them on their sample. */
    bool splitBlocksAtControllers = true;

    /** Paces the blocks to the wall clock, so that a run of N blocks keeps the plug-in loaded and
        processing for as long as a real audio device would (N * blockSize / sampleRate seconds). */
    bool isRealtime = false;

    InputSignal inputSignal = InputSignal::silence;
    std::optional<juce::AudioChannelSet> inputLayout;
    std::optional<juce::AudioChannelSet> outputLayout;

    juce::File midiInFile;
    juce::File midiOutFile;
    std::vector<TimedMidiMessage> events;

    juce::File stateInFile;
    juce::File stateOutFile;

    int screenshotDelayMs = 1500;
};

/** Turns the host's arguments into HostOptions.

    Every malformed or unknown option is an error with a message that names it; nothing is
    silently ignored. Relative paths are resolved against the working directory. Message thread.
*/
class HostCommandLine
{
public:
    /** Parses the arguments after the program name. */
    static juce::Result parse (const juce::StringArray& args, HostOptions& options);

    /** The usage text printed by `help` and after a bad command line. */
    static juce::String getUsage();

    /** Parses "SAMPLE:HEXBYTES", e.g. "480:903C64" or "480:90 3C 64". */
    static juce::Result parseEvent (const juce::String& text, TimedMidiMessage& event);

    /** "stereo", "mono" or "disabled". */
    static std::optional<juce::AudioChannelSet> parseLayout (const juce::String& text);
};
