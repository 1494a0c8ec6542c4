#pragma once

#include "generator/MelvantaAudioProcessor.h"
#include "generator/TranscriptionBackend.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

/** What a FakeTranscriptionBackend did and will do, shared between the test and the backends its
    factory makes. Any thread. */
struct FakeTranscriptionScript
{
    std::mutex mutex;
    std::condition_variable changed;

    bool gateOpen = true;   // closed: transcribe and reconvert wait until it opens
    bool throwOnTranscribe = false;
    int notesPerResult = 1;
    int transcribeCalls = 0, reconvertCalls = 0, running = 0;
    int backendsMade = 0, backendsAlive = 0;
    std::vector<float> lastSamples;
    double lastSampleRate = 0.0;
    float lastNoteSensitivity = 0.0f, lastSplitSensitivity = 0.0f, lastMinNoteLengthMs = 0.0f;
    std::thread::id lastJobThread;

    void setGate (bool open)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            gateOpen = open;
        }
        changed.notify_all();
    }

    /** Waits until a job is inside transcribe or reconvert. */
    bool waitUntilRunning (int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return running > 0; });
    }

    /** A job calls this holding the lock: it counts as running while it waits for the gate. */
    void waitAtGate (std::unique_lock<std::mutex>& lock)
    {
        ++running;
        changed.notify_all();
        changed.wait (lock, [this] { return gateOpen; });
        --running;
    }

    template <typename T>
    T read (T FakeTranscriptionScript::*member)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return this->*member;
    }
};

/** A transcriber without models: transcribe gives notesPerResult notes, the first at pitch
    60 + the number of transcriptions so far (so each result can be told apart), one quarter second
    each from the start; reconvert gives the same at pitch 40 + the number of conversions. */
class FakeTranscriptionBackend final : public TranscriptionBackend
{
public:
    explicit FakeTranscriptionBackend (std::shared_ptr<FakeTranscriptionScript> s) : script (std::move (s))
    {
        const std::lock_guard<std::mutex> lock (script->mutex);
        ++script->backendsMade;
        ++script->backendsAlive;
    }

    ~FakeTranscriptionBackend() override
    {
        const std::lock_guard<std::mutex> lock (script->mutex);
        --script->backendsAlive;
    }

    void setParameters (float note, float split, float minMs) override
    {
        const std::lock_guard<std::mutex> lock (script->mutex);
        script->lastNoteSensitivity = note;
        script->lastSplitSensitivity = split;
        script->lastMinNoteLengthMs = minMs;
    }

    TranscriptionResult transcribe (const float* samples, int count, double sampleRate) override
    {
        ready.store (false);
        int pitch = 0, notes = 0;
        {
            std::unique_lock<std::mutex> lock (script->mutex);
            script->waitAtGate (lock);
            ++script->transcribeCalls;
            script->lastSamples.assign (samples, samples + count);
            script->lastSampleRate = sampleRate;
            script->lastJobThread = std::this_thread::get_id();
            pitch = 59 + script->transcribeCalls;
            notes = script->notesPerResult;

            if (script->throwOnTranscribe)
                throw std::runtime_error ("Transcription failed: the feature model refused the audio");
        }

        ready.store (true);
        return makeResult (pitch, notes, sampleRate, count / sampleRate);
    }

    TranscriptionResult reconvert (float note, float split, float minMs) override
    {
        int pitch = 0, notes = 0;
        {
            std::unique_lock<std::mutex> lock (script->mutex);
            script->waitAtGate (lock);
            ++script->reconvertCalls;
            script->lastNoteSensitivity = note;
            script->lastSplitSensitivity = split;
            script->lastMinNoteLengthMs = minMs;
            pitch = 39 + script->reconvertCalls;
            notes = script->notesPerResult;
        }

        if (! ready.load())
            return {};
        return makeResult (pitch, notes, 44100.0, 1.0);
    }

    bool isReady() const noexcept override { return ready.load(); }
    void clearReady() noexcept override { ready.store (false); }

    static TranscriptionResult makeResult (int firstPitch, int numNotes, double sampleRate, double seconds)
    {
        TranscriptionResult r;
        r.durationSeconds = seconds;
        for (int i = 0; i < numNotes; ++i)
        {
            const auto pitch = firstPitch + i;
            r.midi.addEvent (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100), (int) (sampleRate * 0.25 * i));
            r.midi.addEvent (juce::MidiMessage::noteOff (1, pitch), (int) (sampleRate * 0.25 * (i + 1)) - 1);
            r.lowestPitch = juce::jmin (r.lowestPitch, pitch);
            r.highestPitch = juce::jmax (r.highestPitch, pitch);
            ++r.noteCount;
        }
        return r;
    }

private:
    std::shared_ptr<FakeTranscriptionScript> script;
    std::atomic<bool> ready { false };
};

inline TranscriptionBackend::Factory fakeBackendFactory (std::shared_ptr<FakeTranscriptionScript> script)
{
    return [script] { return std::make_unique<FakeTranscriptionBackend> (script); };
}

/** Writes a 16-bit WAV file whose channel c holds the constant value channelValues[c] (or a
    440 Hz tone of that amplitude when tone is set). */
inline bool writeTestWav (const juce::File& file, double sampleRate, juce::int64 numSamples,
                          std::vector<float> channelValues, bool tone = false)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) channelValues.size(), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const int chunk = 8192;
    juce::AudioBuffer<float> buffer ((int) channelValues.size(), chunk);
    for (juce::int64 done = 0; done < numSamples; done += chunk)
    {
        const auto n = (int) juce::jmin<juce::int64> (chunk, numSamples - done);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, tone ? channelValues[(size_t) c] * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (done + i) / sampleRate) : channelValues[(size_t) c]);
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }
    return true;
}

/** The note-ons (velocity above 0) of a buffer as (pitch, sample) pairs, in order. */
inline std::vector<std::pair<int, int>> noteOnsOf (const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, int>> notes;
    for (const auto e : midi)
        if (e.numBytes >= 3 && (e.data[0] & 0xf0) == 0x90 && e.data[2] > 0)
            notes.emplace_back (e.data[1], e.samplePosition);
    return notes;
}

/** Copies the recorder's take. */
inline juce::MidiBuffer takeOf (MelvantaAudioProcessor& p)
{
    juce::MidiBuffer take;
    juce::int64 length = 0;
    p.getRecorder().copyRecording (take, length);
    return take;
}

/** Runs numSamples through the block callback in blocks of blockSize with the given mono signal
    (sample index → value) on both input channels. */
inline void runAudioBlocks (MelvantaAudioProcessor& p, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi,
                            juce::int64 numSamples, int blockSize, const std::function<float (juce::int64)>& signal,
                            juce::int64 firstSample = 0)
{
    for (juce::int64 done = 0; done < numSamples;)
    {
        const auto n = (int) juce::jmin<juce::int64> (blockSize, numSamples - done);
        audio.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                audio.setSample (c, i, signal (firstSample + done + i));
        midi.clear();
        p.processBlock (audio, midi);
        done += n;
    }
}

/** How often the models ran, counted around the real backend. Any thread. */
struct ModelCalls
{
    std::atomic<int> transcribes { 0 }, reconverts { 0 };
};

/** The real model backend, with its calls counted in a ModelCalls the test keeps. */
class CountingModelBackend final : public TranscriptionBackend
{
public:
    explicit CountingModelBackend (std::shared_ptr<ModelCalls> c)
        : inner (TranscriptionBackend::createModelBackend()), calls (std::move (c)) {}

    void setParameters (float n, float s, float m) override { inner->setParameters (n, s, m); }
    TranscriptionResult transcribe (const float* samples, int count, double sampleRate) override
    {
        ++calls->transcribes;
        return inner->transcribe (samples, count, sampleRate);
    }
    TranscriptionResult reconvert (float n, float s, float m) override
    {
        ++calls->reconverts;
        return inner->reconvert (n, s, m);
    }
    bool isReady() const noexcept override { return inner->isReady(); }
    void clearReady() noexcept override { inner->clearReady(); }

private:
    std::unique_ptr<TranscriptionBackend> inner;
    std::shared_ptr<ModelCalls> calls;
};
