// The algorithm run pipeline: the processor's operations that turn an input into generations on
// a worker thread of their own.
#include "generator/MelvantaAudioProcessor.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmManager.h"
#include "algorithms/ChordMelodyShuffleAlgorithm.h"
#include "algorithms/MelodyVariationYAlgorithm.h"
#include "core/MidiFileReader.h"
#include "core/PluginLogger.h"
#include "generator/MidiHelpers.h"
#include "platform/ProductFolders.h"

#include <limits>
#include <sstream>
#include <thread>

namespace
{
    // A file's ticks can lie far past anything a buffer can hold (a damaged or hostile file):
    // such events land on the last position instead of overflowing it.
    int toSamplePosition (double samples) noexcept
    {
        // Clamped while still a double, because casting a value outside int's range is undefined:
        // 3e9 samples become 2147483647, and a negative position becomes 0.
        return (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), samples);
    }

    // A present property that is no method: how every parameter key is tested.
    bool hasValue (const juce::var& object, const juce::Identifier& key)
    {
        // A var that holds no object, such as a void one or a number, has no properties and so
        // tests false here instead of failing.
        auto* dynamicObject = object.getDynamicObject();
        return dynamicObject != nullptr && dynamicObject->hasProperty (key) && ! object[key].isMethod();
    }

    juce::String threeDecimals (double value) { return juce::String (value, 3); }

    // General notation ("120", "92.5") in the classic locale, whatever the host's locale is.
    juce::String general (double value)
    {
        // The precision counts significant digits, not decimals, and the classic locale keeps the
        // decimal point a point.
        std::ostringstream text;
        text.imbue (std::locale::classic());
        text.precision (6);
        text << value;
        return juce::String (text.str());
    }

    // Zero and negative values both fall back, so a rate or tempo passed through here can be
    // divided by, provided the fallback is positive.
    double orDefault (double value, double fallback) { return value > 0.0 ? value : fallback; }

    bool isNoteEvent (const juce::MidiMessage& m) noexcept
    {
        const auto status = m.getRawData()[0];
        // The range takes in note-offs (0x80 to 0x8f) and note-ons (0x90 to 0x9f) on all 16
        // channels, including note-ons with velocity 0. Controllers, meta events and SysEx fall
        // outside it.
        return m.getRawDataSize() >= 3 && status >= 0x80 && status <= 0x9f;
    }

    /** The algorithms whose result must differ from their input, with the reason a copy fails with;
        nullptr for every other id. */
    const char* copyOfInputReason (const juce::String& id)
    {
        if (id == AlgorithmCatalogue::get (AlgorithmClass::chordMelodyShuffle).id)
            return ChordMelodyShuffleAlgorithm::notEnoughSections;
        if (id == AlgorithmCatalogue::get (AlgorithmClass::melodyVariationY).id)
            return MelodyVariationYAlgorithm::sameAsInput;
        return nullptr;
    }

    juce::String describeException (const std::exception& e) { return "Exception: " + juce::String (e.what()); }

    /** The first and last chord time the caller passed, for the timing line; -1 when absent. */
    std::pair<double, double> chordSpan (const juce::var& params)
    {
        if (! hasValue (params, "precomputedChords"))
            return { -1.0, -1.0 };

        auto* chords = params["precomputedChords"].getArray();
        if (chords == nullptr || chords->isEmpty())
            return { -1.0, -1.0 };

        // A missing key gives -1 for that end alone, so one time can be known without the other.
        // The entries are taken in array order and are not sorted.
        auto timeOf = [] (const juce::var& entry, const char* key) {
            auto* object = entry.getDynamicObject();
            return object != nullptr && object->hasProperty (key) ? (double) entry[key] : -1.0;
        };
        return { timeOf (chords->getFirst(), "startTime"), timeOf (chords->getLast(), "endTime") };
    }
}

// Keeps the number of beats, not the time: 4 seconds recorded at 120 bpm are 8 beats, which last 4
// * 120 / 60 = 8 seconds at a host tempo of 60. Without both tempos the seconds come back
// unchanged.
double MelvantaAudioProcessor::scaleSecondsToTempo (double seconds) const
{
    // Each tempo is loaded once, so the value tested against zero is the one used in the division
    // even if another thread changes it meanwhile.
    const auto recording = recordingTempo.load();
    const auto host = hostTempo.load();
    if (seconds > 0.0 && recording > 0.0 && host > 0.0)
        return seconds * recording / host;
    return seconds;
}

// Counts bars of four beats from 0: at 48000 Hz and 120 bpm, sample 96000 is 2 seconds, 4 beats,
// so 1.0. A note-on with velocity 0 is a note-off and is passed over; -1 means that no note
// starts. `rate` must not be 0.
double MelvantaAudioProcessor::firstNoteOnBar (const juce::MidiBuffer& buffer, double rate, double bpm)
{
    for (const auto event : buffer)
        if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] > 0)
            return (event.samplePosition / rate) * (bpm / 60.0) * 0.25;
    return -1.0;
}

// Returns at once: it copies what the run needs into a request, counts the run in the tracker and
// leaves the work to a detached thread. The result comes back through postCompletion, on the
// message thread, also when the thread could not be started.
void MelvantaAudioProcessor::runAlgorithms (const juce::MidiBuffer& inputMidi, const juce::StringArray& algorithmIds,
                                            const juce::var& params, RunCompletion onComplete, juce::Component* requester)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Shared with the worker so that the request (and its onComplete) is still here when no
    // thread can be started.
    auto request = std::make_shared<AlgorithmRunRequest>();
    request->inputMidi = inputMidi;
    request->algorithmIds = algorithmIds;
    // A deep copy: the caller may change its object while the worker reads this one.
    request->params = params.clone();
    request->loopDurationSeconds = hasValue (params, "loopDurationSeconds")
                                       ? juce::jmax (0.0, (double) params["loopDurationSeconds"])
                                       : 0.0;
    request->loopDurationSecondsAtTempo = scaleSecondsToTempo (request->loopDurationSeconds);
    request->onComplete = std::move (onComplete);
    request->requester = requester;
    // Kept apart from the pointer so that postCompletion can tell a run that never had a requester
    // from one whose requester has gone since.
    request->hasRequester = requester != nullptr;

    {
        // Counted before the thread exists. If the worker did this itself, there would be a moment
        // when the run is under way and the count still says that nothing is running.
        const std::lock_guard<std::mutex> lock (runTracker->mutex);
        ++runTracker->activeRuns;
    }

    try
    {
        // The worker holds the tracker by a copy of its own, because once the count has gone down
        // the processor may no longer be there. Nothing after the decrement may touch `this`.
        std::thread ([this, tracker = runTracker, request]() mutable {
            executeAlgorithmRun (*request);
            // The worker's share of what the caller handed over goes before the processor may.
            request.reset();

            const std::lock_guard<std::mutex> lock (tracker->mutex);
            --tracker->activeRuns;
            tracker->allEnded.notify_all();
        }).detach();
    }
    catch (const std::exception& e)
    {
        // The lambda never ran, so its decrement never happens and the count is taken back here.
        PluginLogger::getInstance().info ("Algorithm run could not start - " + describeException (e));
        {
            const std::lock_guard<std::mutex> lock (runTracker->mutex);
            --runTracker->activeRuns;
        }
        postCompletion (*request, {});
    }
}

// Runs on the worker thread. The algorithms are run one after another on the same temporary input
// file, and their results gather in the order of the ids. An exception is logged at the level it
// reaches and does not leave this method.
void MelvantaAudioProcessor::executeAlgorithmRun (AlgorithmRunRequest& request)
{
    auto& log = PluginLogger::getInstance();
    juce::Array<Generation> generations;
    juce::StringArray failures;
    juce::File inputFile;
    bool stoppedByDestruction = false;

    try
    {
        // The loop length goes in as declared, not scaled to the host, because the file is written
        // at the recording tempo.
        inputFile = createTempMidiFile (request.inputMidi, request.loopDurationSeconds);
        if (! inputFile.existsAsFile())
        {
            log.debug ("ERROR: Failed to create temp MIDI file for algorithm input");
            postCompletion (request, {});
            return;
        }

        log.info ("Algorithm execution started with " + juce::String (request.algorithmIds.size()) + " algorithms");

        for (const auto& id : request.algorithmIds)
        {
            // Looked at between algorithms only: one that has started is not interrupted.
            if (runTracker->processorDestroyed.load())
            {
                stoppedByDestruction = true;
                break;
            }

            // One algorithm's exception costs that algorithm's outputs, not the run.
            try
            {
                // Results go straight into the shared arrays, so outputs that were added before a
                // later one throws stay in the run.
                appendGenerationsOf (request, id, inputFile, generations, failures);
            }
            catch (const std::exception& e)
            {
                log.info ("Algorithm failed: " + id + " - " + describeException (e));
            }
            catch (...)
            {
                log.info ("Algorithm failed: " + id + " - Exception: unknown");
            }
        }
    }
    catch (const std::exception& e)
    {
        // Falls through to the clean-up and the completion below, so the caller still hears of the
        // run, with whatever was gathered.
        log.info ("Algorithm run failed - " + describeException (e));
    }
    catch (...)
    {
        log.info ("Algorithm run failed - Exception: unknown");
    }

    // Comes before the early return below, so that a run stopped by destruction removes its input
    // file too.
    if (inputFile != juce::File())
        inputFile.deleteFile();

    if (stoppedByDestruction)
        return;

    log.info ("Algorithm execution completed, generated " + juce::String (generations.size()) + " variations");
    postCompletion (request, std::move (generations), std::move (failures));
}

// Takes each output through the same steps: load at the host tempo, cut to the loop, pad, cut
// again, compare with the input where the algorithm asks for it, then number and name. An output
// that fails on the way is skipped and the next one is tried.
void MelvantaAudioProcessor::appendGenerationsOf (const AlgorithmRunRequest& request, const juce::String& id,
                                                  const juce::File& inputFile, juce::Array<Generation>& generations,
                                                  juce::StringArray& failures)
{
    auto& log = PluginLogger::getInstance();
    const auto raw = request.loopDurationSeconds;
    const auto scaled = request.loopDurationSecondsAtTempo;

    const auto outputs = algorithmManager->runAlgorithm (inputFile.getFullPathName(), id, request.params);
    for (const auto& output : outputs)
    {
        if (! output.success)
        {
            log.info ("Algorithm failed: " + output.algorithmId + " - " + output.name);
            // Several variations often fail for the same reason; the caller gets it once, while
            // the log has a line for each.
            if (output.errorMessage.isNotEmpty())
                failures.addIfNotAlreadyThere (output.errorMessage);
            continue;
        }

        log.debug ("Algorithm returned success: " + output.outputPath);
        Generation generation;
        generation.id = juce::Uuid().toString();

        log.debug ("Loading algorithm output: " + output.outputPath);
        // Read at the host tempo, so sample positions are those at which the host will play the
        // notes.
        auto loaded = tryLoadMidiFileToBuffer (output.outputPath, hostTempo.load());
        if (! loaded.has_value())
        {
            log.info ("Algorithm output unreadable: " + id + " - " + juce::File (output.outputPath).getFileName());
            continue;
        }
        generation.midi = std::move (*loaded);

        const auto rate = orDefault (sampleRate.load(), 44100.0);
        const auto host = orDefault (hostTempo.load(), 120.0);
        const auto recording = orDefault (recordingTempo.load(), 120.0);
        const auto [firstSeg, lastSeg] = chordSpan (request.params);
        // Each side is measured at its own tempo, which makes the bars comparable: with a
        // recording at 120 bpm and the host at 60, a first note at 2 seconds in the input and one
        // at 4 seconds in the output are both at bar 1.
        log.info (id + " timing: inFirstBar=" + threeDecimals (firstNoteOnBar (request.inputMidi, rate, recording))
                  + " outFirstBar=" + threeDecimals (firstNoteOnBar (generation.midi, rate, host))
                  + " declaredDur=" + threeDecimals (raw) + "s" + " correctedDur=" + threeDecimals (scaled) + "s"
                  + " firstSeg=" + threeDecimals (firstSeg) + "s" + " lastSeg=" + threeDecimals (lastSeg) + "s");

        const auto cutSample = (int) std::round (rate * scaled);
        if (scaled > 0.0)
        {
            const auto before = generation.midi.getLastEventTime();
            generation.midi = truncateMidiAtSample (generation.midi, cutSample);
            const auto after = generation.midi.getLastEventTime();
            if (after != before)
                log.info ("Algorithm output trimmed: " + id + " duration=" + threeDecimals (before / rate) + "s -> "
                          + threeDecimals (after / rate) + "s target=" + threeDecimals (scaled) + "s (raw=" + threeDecimals (raw) + "s)");
        }

        if (padToBar.load())
            generation.midi = padMidiBufferToWholeBars (generation.midi, sampleRate.load(), hostTempo.load());

        // Cut a second time so that the loop length has the last word over anything the padding
        // put past it.
        if (scaled > 0.0)
            generation.midi = truncateMidiAtSample (generation.midi, cutSample);

        // What the row will play, in ticks at the host tempo, against the input's loop in the same
        // ticks: the same pitches at the same starts are the input again, whatever the note lengths.
        if (const auto* reason = copyOfInputReason (id))
        {
            // The input still runs in recording time, so it is cut at the declared length, while
            // the output was cut at the scaled one.
            const auto input = raw > 0.0 ? truncateMidiAtSample (request.inputMidi, (int) std::round (rate * raw)) : request.inputMidi;
            const auto inputTempo = orDefault (recordingTempo.load(), host);   // the tempo of the input file
            // The factor is ticks per sample, which takes the tempo out of the comparison. At
            // 48000 Hz, sample 48000 at a host tempo of 60 gives 48000 * 0.01 = 480 ticks, and
            // sample 24000 of an input at 120 gives 24000 * 0.02 = 480 as well.
            if (noteOnTicks (generation.midi, host / 60.0 * 480.0 / rate) == noteOnTicks (input, inputTempo / 60.0 * 480.0 / rate))
            {
                log.info ("Algorithm failed: " + output.algorithmId + " - " + output.name + " - " + reason);
                failures.addIfNotAlreadyThere (reason);
                continue;
            }
        }

        // Taken only after the last check that can reject an output, so a failed one uses up no
        // number. 7 becomes "07"; 123 stays as it is.
        const auto number = juce::String (generationManager.takeGenerationNumber()).paddedLeft ('0', 2);
        generation.algorithmName = id;
        // A clone for each generation, so that changing one's parameters reaches neither the
        // others nor the request.
        generation.parameters = request.params.clone();

        const auto names = AlgorithmCatalogue::generationNames (id, output.name, number);
        generation.transformationType = names.transformationType;
        generation.filename = names.filename;

        generation.sampleRateHz = sampleRate.load();
        generation.generationTempo = hostTempo.load();
        generation.loopStartTime = 0.0;
        // Without a declared loop the end stays at 0, equal to the start.
        generation.loopEndTime = scaled > 0.0 ? scaled : 0.0;

        generations.add (std::move (generation));
    }
}

// Hands the result over by way of the message queue, whichever thread calls it. The callback is
// moved out of the request, so a request can complete once at most.
void MelvantaAudioProcessor::postCompletion (AlgorithmRunRequest& request, juce::Array<Generation> generations,
                                             juce::StringArray failures)
{
    if (! request.onComplete)
        return;

    // Captures the tracker and not `this`, since the processor may be destroyed while the message
    // waits. Both conditions are tested when the message runs, not when it is posted.
    juce::MessageManager::callAsync ([tracker = runTracker,
                                      onComplete = std::move (request.onComplete),
                                      requester = request.requester,
                                      hasRequester = request.hasRequester,
                                      generations = std::move (generations),
                                      failures = std::move (failures)] {
        if (tracker->processorDestroyed.load() || (hasRequester && requester == nullptr))
            return;

        // The host's message loop must never see an exception from a caller's callback.
        try
        {
            onComplete (generations, failures);
        }
        catch (const std::exception& e)
        {
            PluginLogger::getInstance().info ("Algorithm run completion failed - " + describeException (e));
        }
        catch (...)
        {
            PluginLogger::getInstance().info ("Algorithm run completion failed - Exception: unknown");
        }
    });
}

// Writes the input as a type 1 file at 480 ticks per quarter note, with a tempo track, a note
// track and, if needed, a drum track. Only note events are written. On failure it deletes what it
// made and returns an empty File, so the caller has nothing to clean up.
juce::File MelvantaAudioProcessor::createTempMidiFile (const juce::MidiBuffer& midi, double loopSeconds) const
{
    auto& log = PluginLogger::getInstance();

    const auto prefix = "melvanta_input_" + juce::String (juce::Time::currentTimeMillis()) + "_";
    const auto file = platform::createUniqueTempFile (prefix, ".mid");
    log.debug ("createTempMidiFile: Generated unique filename: " + file.getFileName());
    if (! file.existsAsFile())
    {
        log.debug ("  ERROR: Failed to open file for writing: " + file.getFullPathName());
        return {};
    }

    const auto tempo = orDefault (recordingTempo.load(), orDefault (hostTempo.load(), 120.0));
    const auto rate = orDefault (sampleRate.load(), 44100.0);
    // 120 bpm gives 960 ticks per second, so sample 22050 at 44100 Hz lands on tick 480.
    const auto ticksPerSecond = tempo / 60.0 * 480.0;

    juce::MidiMessageSequence tempoTrack;
    // The meta event takes microseconds per quarter note: 120 bpm gives 500000.
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / tempo)), 0.0);
    tempoTrack.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    tempoTrack.addEvent (juce::MidiMessage::endOfTrack(), 0.0);

    // Drum notes get a track of their own: the algorithms copy a track with any drum note
    // unchanged, and one hit must not keep the rest of the take from being transformed.
    juce::MidiMessageSequence noteTrack;
    juce::MidiMessageSequence drumTrack;
    double lastEventTick = 0.0;
    for (const auto event : midi)
    {
        const auto message = event.getMessage();
        const auto tick = event.samplePosition / rate * ticksPerSecond;
        // A MidiBuffer is walked in time order, so the last event seen has the largest tick.
        // Events that are not written, such as controllers, count towards the length too.
        lastEventTick = tick;
        if (isNoteEvent (message))
            (message.getChannel() == 10 ? drumTrack : noteTrack).addEvent (message.withTimeStamp (tick));
    }
    // The later of the two, so silence at the end of a loop survives: a 4 second loop at 120 bpm
    // ends at tick 3840 even if its last note is at 3600.
    const auto endTick = juce::jmax (loopSeconds > 0.0 ? loopSeconds * ticksPerSecond : 0.0, lastEventTick);
    // Asked before the end-of-track event goes in, after which the track would never count as
    // empty.
    const bool hasDrums = drumTrack.getNumEvents() > 0;
    noteTrack.addEvent (juce::MidiMessage::endOfTrack(), endTick);
    drumTrack.addEvent (juce::MidiMessage::endOfTrack(), endTick);

    // Pairs note-ons with their note-offs, and has to come before addTrack, which copies the
    // sequence as it stands.
    tempoTrack.updateMatchedPairs();
    noteTrack.updateMatchedPairs();
    drumTrack.updateMatchedPairs();

    juce::MidiFile output;
    output.setTicksPerQuarterNote (480);
    output.addTrack (tempoTrack);
    output.addTrack (noteTrack);
    if (hasDrums)
        output.addTrack (drumTrack);

    {
        // The stream has a scope of its own so that the file is closed before its size is checked
        // and before an algorithm opens it.
        juce::FileOutputStream stream (file);
        if (stream.failedToOpen())
        {
            log.debug ("  ERROR: Failed to open file for writing: " + file.getFullPathName());
            file.deleteFile();
            return {};
        }

        // JUCE opens an existing file for appending, so the stream goes back to the start and
        // drops any old content.
        stream.setPosition (0);
        stream.truncate();
        const bool written = output.writeTo (stream, 1);
        stream.flush();
        // Checked after the flush, because buffered data may fail only when it reaches the disk.
        if (! written || stream.getStatus().failed())
        {
            log.debug ("  ERROR: Failed to write MIDI data to file");
            file.deleteFile();
            return {};
        }
    }

    if (! file.existsAsFile() || file.getSize() <= 0)
    {
        log.debug ("  ERROR: File not created or empty: " + file.getFullPathName());
        file.deleteFile();
        return {};
    }

    log.info ("Temp MIDI written: " + juce::String (file.getSize()) + " bytes");
    return file;
}

// A file that can't be read and one without notes both give an empty buffer here;
// tryLoadMidiFileToBuffer tells them apart.
juce::MidiBuffer MelvantaAudioProcessor::loadMidiFileToBuffer (const juce::String& path, double tempo) const
{
    return tryLoadMidiFileToBuffer (path, tempo).value_or (juce::MidiBuffer());
}

// Merges the note events of all tracks into one buffer, placed by their ticks at the given tempo;
// tempo events in the file are not followed. No value means that the file could not be used, while
// a readable file without notes gives an empty buffer.
std::optional<juce::MidiBuffer> MelvantaAudioProcessor::tryLoadMidiFileToBuffer (const juce::String& path, double tempo) const
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return std::nullopt;

    const juce::File file (path);
    auto read = MidiFileReader::read (file);
    if (! read.wasRead())
    {
        PluginLogger::getInstance().info ("loadMidiFileToBuffer: " + read.error + ": " + file.getFileName());
        return std::nullopt;
    }
    const auto midiFile = std::move (read.midi);

    // Ticks per quarter note divide below; 0 and SMPTE frames have none to give.
    const int ppq = midiFile.getTimeFormat();
    if (ppq <= 0)
    {
        PluginLogger::getInstance().info ("loadMidiFileToBuffer: unsupported time format " + juce::String (ppq)
                                          + " in " + file.getFileName());
        return std::nullopt;
    }

    const auto t = orDefault (tempo, 120.0);
    const auto rate = orDefault (sampleRate.load(), 44100.0);
    // At 120 bpm, 44100 Hz and 480 ticks per quarter note, one tick is 0.5 * 44100 / 480 = 45.9375
    // samples.
    const auto samplesPerTick = 60.0 / t * rate / ppq;

    juce::MidiBuffer result;
    double largestTick = 0.0;
    int noteOns = 0;
    int smallest = 0;
    int largest = 0;
    bool anyAdded = false;

    for (int trackIndex = 0; trackIndex < midiFile.getNumTracks(); ++trackIndex)
    {
        const auto& track = *midiFile.getTrack (trackIndex);
        for (const auto* holder : track)
        {
            const auto& message = holder->message;
            // Taken before the filter, so that an end-of-track or other non-note event counts
            // towards the logged duration.
            largestTick = juce::jmax (largestTick, message.getTimeStamp());
            if (! isNoteEvent (message))
                continue;

            const auto position = toSamplePosition (message.getTimeStamp() * samplesPerTick);
            result.addEvent (message, position);
            if (message.isNoteOn())
                ++noteOns;
            // The first note sets both bounds; starting from 0 would make `smallest` 0 for a file
            // whose notes begin later.
            smallest = anyAdded ? juce::jmin (smallest, position) : position;
            largest = anyAdded ? juce::jmax (largest, position) : position;
            anyAdded = true;
        }
    }

    // Changes only the logged duration, which runs from the first note event to the file's last
    // event of any kind; the buffer itself gets no silent tail.
    if (largestTick > 0.0)
        largest = juce::jmax (largest, toSamplePosition (largestTick * samplesPerTick));

    PluginLogger::getInstance().info ("loadMidiFileToBuffer: ppq=" + juce::String (ppq) + " tempo=" + general (t)
                                      + " notes=" + juce::String (noteOns)
                                      + " duration=" + juce::String ((largest - smallest) / rate, 2) + "s");
    return result;
}
