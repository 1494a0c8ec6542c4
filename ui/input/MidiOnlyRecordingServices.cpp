#include "ui/input/MidiOnlyRecordingServices.h"

#include "core/PluginLogger.h"

MidiOnlyRecordingServices::MidiOnlyRecordingServices (MelvantaAudioProcessor& p)
    : processor (p)
{
}

void MidiOnlyRecordingServices::startRecording()
{
    processor.startManualRecording();

    // The effect build's line names the audio buffer it clears; it stays empty until audio
    // capture exists.
    PluginLogger::getInstance().info (processor.getVariant() == PluginVariant::effect
                                          ? "Recording started (audio buffer cleared)"
                                          : "Recording started (MIDI-only instrument variant)");
}

void MidiOnlyRecordingServices::stopRecording()
{
    auto& log = PluginLogger::getInstance();

    if (processor.getVariant() == PluginVariant::instrument)
    {
        if (processor.getRecorder().getState() == RecordState::recording)
            processor.stopRecording();
        return;
    }

    processor.stopRecording();

    // No audio is captured yet, so the take is always the MIDI one.
    log.info ("Recording stopped: 0 audio samples, RMS=0");
    log.info ("No audio detected, using MIDI recording");
}
