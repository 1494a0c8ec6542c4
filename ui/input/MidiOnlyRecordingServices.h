#pragma once

#include "generator/MelvantaAudioProcessor.h"

#include <functional>

/** The recording and transcription services that the input panels ask of the processor, in
    their MIDI-only form: start and stop record the processor's MIDI take, and that is all.

    It stands in for the audio capture and the transcription of recorded or imported audio, which
    come later: until then no input is transcribed audio, none came from an imported audio file and
    no transcription ever runs, so the two completion callbacks are installed and cleared by the
    panel but never called. Both builds therefore behave as the instrument build does.

    Message thread. One per left panel; it holds no state of its own besides the callbacks.
*/
class MidiOnlyRecordingServices
{
public:
    explicit MidiOnlyRecordingServices (MelvantaAudioProcessor& processor);

    /** Starts a take at the host's tempo and sample rate (the processor's manual recording). */
    void startRecording();

    /** Ends a running take (note-offs for held notes). The effect build would now look at the
        captured audio; with nothing captured it keeps the MIDI take. */
    void stopRecording();

    /** Whether the current input is transcribed audio, came from an imported audio file, or is
        being transcribed: never, until transcription exists. */
    bool hasTranscribedAudio() const noexcept { return false; }
    bool isImportedAudio() const noexcept { return false; }
    bool isTranscriptionRunning() const noexcept { return false; }

    /** Called when an audio import's transcription ends (true: its notes are the recording) and
        after a re-transcription installed new notes. Never called yet. */
    std::function<void (bool success)> transcriptionCompleteCallback;
    std::function<void()> retranscriptionDoneCallback;

private:
    MelvantaAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (MidiOnlyRecordingServices)
};
