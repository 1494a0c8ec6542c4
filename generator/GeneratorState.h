#pragma once

#include "generator/Generation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** What the generator keeps in the host project, as plain values. */
struct GeneratorStateData
{
    bool hasRecording = false;       // the recorder holds a finished take
    juce::MidiBuffer recordedMidi;   // positions at recordingSampleRate
    double recordingSampleRate = 44100.0;
    double recordingTempo = 120.0;
    bool padToBar = true;
    bool autoRecordOnPlay = true;
    double recordingDuration = 0.0;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    juce::Array<Generation> generations;
};

/** What a stored state held; an item the state lacks (or could not give) stays empty. */
struct RestoredGeneratorState
{
    struct Recording
    {
        juce::MidiBuffer midi;   // positions at sampleRate
        double sampleRate = 44100.0;
        std::optional<double> tempo;
    };

    std::optional<Recording> recording;
    std::optional<bool> padToBar;
    std::optional<bool> autoRecordOnPlay;
    std::optional<double> recordingDuration;
    std::optional<std::pair<double, double>> loopRegion;
    std::optional<juce::Array<Generation>> generations;
};

/** The MelvantaState element. The take's events are stored in seconds, with the take's own rate
    beside them, so that a state restored before the host prepares the processor keeps the take's
    timing. Any thread but the audio thread. */
std::unique_ptr<juce::XmlElement> createGeneratorStateXml (const GeneratorStateData& data);

/** The XML a host hands back as the plug-in's state (the form copyXmlToBinary writes), or null
    when the bytes are not such a state. Unlike AudioProcessor::getXmlFromBinary it checks that
    the text is UTF-8 and holds no processing instruction but its declaration before parsing it:
    JUCE's XML reader runs past the end of a text that stops inside a multi-byte character, and
    loops for ever on such an instruction followed by text, both of which a damaged project file
    can hold. Any thread but audio. */
std::unique_ptr<juce::XmlElement> parseGeneratorStateBinary (const void* data, int sizeInBytes);

/** Reads a MelvantaState element (its tag is not checked). A take stored without its rate is laid
    out at currentSampleRate. Unreadable parts are left out; what was read before them is kept. */
RestoredGeneratorState readGeneratorStateXml (const juce::XmlElement& xml, double currentSampleRate);

/** The two record streams of the state's MIDI attributes, as Base64 text and back. Decoding stops
    at the first record that is cut short or whose size lies outside 1..256; std::nullopt when the
    text is not Base64. */
juce::String encodeRecordingMidi (const juce::MidiBuffer& midi, double sampleRate);
std::optional<juce::MidiBuffer> decodeRecordingMidi (const juce::String& base64, double sampleRate);
juce::String encodeGenerationMidi (const juce::MidiBuffer& midi);
std::optional<juce::MidiBuffer> decodeGenerationMidi (const juce::String& base64);
