// The MIDI input history of the settings store: entries in midiHistory, files in the history
// folder. The document is touched under the store's lock; files are moved and written outside it.
#include "core/SettingsManager.h"

#include "core/MidiFileReader.h"
#include "core/PluginLogger.h"
#include "platform/FileIO.h"
#include "platform/ProductFolders.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    // Positions run from 0 to 19, for the files as well as for the entries in the list.
    constexpr int maxHistoryEntries = 20;
    constexpr int historyTicksPerQuarterNote = 480;
    constexpr double fallbackTempo = 120.0;
    constexpr double fallbackSampleRate = 44100.0;

    const juce::Identifier midiHistoryKey ("midiHistory");

    // The position in the name is also the entry's index in the midiHistory list, with 0 the
    // newest. That shared number is the only link between a file and its entry, so both must shift
    // together.
    juce::File historyFile (const juce::File& folder, int position)
    {
        return folder.getChildFile ("history_" + juce::String (position) + ".mid");
    }

    // Every rotation target has been freed by the step before; anything still there (a stray
    // folder, say) must stop the rotation rather than be replaced.
    bool moveToFreeName (const juce::File& from, const juce::File& to)
    {
        return ! to.exists() && from.moveFileTo (to);
    }

    double positiveOr (double value, double fallback)
    {
        return std::isfinite (value) && value > 0.0 ? value : fallback;
    }

    // Truncates to a whole sample inside the range of int; extreme rates give inf or NaN here.
    int toSamplePosition (double samples)
    {
        // Written as a negated comparison so that NaN, for which every comparison is false, also
        // ends up at 0.
        if (! (samples > 0.0))
            return 0;
        // Converting a double beyond the range of int is undefined, so the limit is applied before
        // the cast.
        return samples >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                   : (int) samples;
    }

    // Builds a type-1 file with the tempo on its own track and the input on a second one. Returns
    // an empty block when JUCE cannot write it, which addMidiHistoryEntry treats as a failure
    // before any file is moved.
    juce::MemoryBlock buildHistoryMidiFile (const juce::MidiBuffer& events, double sampleRate, double tempo)
    {
        juce::MidiMessageSequence tempoTrack;
        // A tempo event holds microseconds per quarter note: 120 beats per minute gives 500000.
        tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / tempo)), 0.0);

        // At 120 beats per minute and 44100 Hz this is 2 * 480 / 44100, so sample 44100, one
        // second in, lands on tick 960, two quarter notes in.
        const double ticksPerSample = tempo / 60.0 * historyTicksPerQuarterNote / sampleRate;
        juce::MidiMessageSequence inputTrack;
        for (const auto metadata : events)
        {
            auto message = metadata.getMessage();
            message.setTimeStamp (metadata.samplePosition * ticksPerSample);
            inputTrack.addEvent (message);
        }
        inputTrack.sort();
        // Pairing searches forward from each note-on for its note-off, so it needs the sorted
        // order made just before.
        inputTrack.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (historyTicksPerQuarterNote);
        file.addTrack (tempoTrack);
        file.addTrack (inputTrack);

        juce::MemoryOutputStream out;
        if (! file.writeTo (out, 1))
            return {};
        return out.getMemoryBlock();
    }

    // The property names are the contract with getMidiHistory, which reads the same ones back; a
    // name changed on one side alone would read as zero or as empty text.
    juce::var makeHistoryEntry (int noteCount, int minPitch, int maxPitch, double durationBars,
                                const juce::String& source, const juce::String& name, double tempo,
                                double sampleRate, double loopStartSeconds, double loopEndSeconds)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("timestamp", juce::Time::currentTimeMillis());
        entry->setProperty ("noteCount", noteCount);
        entry->setProperty ("minPitch", minPitch);
        entry->setProperty ("maxPitch", maxPitch);
        entry->setProperty ("durationBars", durationBars);
        entry->setProperty ("source", source);
        entry->setProperty ("name", name);
        entry->setProperty ("tempo", tempo);
        entry->setProperty ("sampleRate", sampleRate);
        entry->setProperty ("loopStart", loopStartSeconds);
        entry->setProperty ("loopEnd", loopEndSeconds);
        return juce::var (entry);
    }
}

//==============================================================================
juce::File getHistoryFolder()
{
    const auto folder = platform::getProductFolder().getChildFile ("Cache").getChildFile ("history");
    platform::ensureFolderExists (folder);   // a folder that cannot be made fails the write later
    return folder;
}

namespace
{
    /** One rotation of the history files, which can be taken back until it is committed: the
        file it pushed out stays (hidden) until then. */
    class HistoryRotation
    {
    public:
        explicit HistoryRotation (const juce::File& folder)
            : incoming (folder.getChildFile (".history_incoming.mid")),
              dropped (folder.getChildFile (".history_dropped.mid")),
              newest (historyFile (folder, 0)),
              historyFolder (folder)
        {
        }

        /** All or nothing: on any failure the files are left as they were. */
        bool apply (const juce::MemoryBlock& midiFileData)
        {
            // The new data is written in full under a temporary name before anything moves, so a
            // full disk is noticed while the history is still untouched and there is nothing to
            // undo.
            if (! platform::replaceFileAtomically (incoming, midiFileData.getData(), midiFileData.getSize()))
                return false;

            // Left over by an interrupted rotation; its entry is long gone.
            if (dropped.existsAsFile())
                dropped.deleteFile();

            // The file at position 19 has no place to shift to. It is set aside rather than
            // deleted, so that undo can bring it back.
            const auto oldest = historyFile (historyFolder, maxHistoryEntries - 1);
            if (oldest.existsAsFile())
            {
                if (! moveToFreeName (oldest, dropped))
                    return undo();
                // A move is recorded only once it has succeeded, so undo reverses exactly what was
                // done.
                movesDone.emplace_back (oldest, dropped);
            }

            // Goes from the oldest to the newest, 18 to 19, then 17 to 18, down to 0 to 1, so that
            // each target has just been vacated. In the other direction, the first move would find
            // position 1 still taken.
            for (int position = maxHistoryEntries - 2; position >= 0; --position)
            {
                const auto from = historyFile (historyFolder, position);
                // A missing file leaves a gap that shifts along with the others. Closing it would
                // pair the older files with the wrong entries.
                if (! from.existsAsFile())
                    continue;

                const auto to = historyFile (historyFolder, position + 1);
                if (! moveToFreeName (from, to))
                    return undo();
                movesDone.emplace_back (from, to);
            }

            if (! moveToFreeName (incoming, newest))
                return undo();

            isNewestPlaced = true;
            return true;
        }

        /** Puts every file back where it was; returns false for the callers' convenience. */
        bool undo()
        {
            // Position 0 has to be freed first, because the last recorded move may have to bring
            // the former newest file back there.
            if (isNewestPlaced && ! newest.moveFileTo (incoming))
                PluginLogger::getInstance().info ("rotateHistoryFiles - cannot take back " + newest.getFullPathName());
            isNewestPlaced = false;

            // Runs in reverse order, so each file returns to a name that the step before has
            // vacated: 1 to 0 first, then 2 to 1, and the set-aside file last.
            for (auto it = movesDone.rbegin(); it != movesDone.rend(); ++it)
                if (! it->second.moveFileTo (it->first))
                    PluginLogger::getInstance().info ("rotateHistoryFiles - cannot move " + it->second.getFullPathName()
                                                      + " back to " + it->first.getFullPathName());
            movesDone.clear();
            incoming.deleteFile();
            return false;
        }

        // Ends the chance to go back: the set-aside oldest file is deleted and the recorded moves
        // are forgotten. It belongs after whatever else must succeed along with the rotation.
        void commit()
        {
            dropped.deleteFile();   // should this fail, the hidden leftover goes with the next rotation
            movesDone.clear();
        }

    private:
        const juce::File incoming, dropped, newest, historyFolder;
        std::vector<std::pair<juce::File, juce::File>> movesDone;
        bool isNewestPlaced = false;
    };
}

// Rotates the files alone and commits at once, without touching the list in config.json.
// addMidiHistoryEntry uses HistoryRotation directly, because it can commit only after the list has
// been saved.
bool rotateHistoryFiles (const juce::MemoryBlock& midiFileData, const juce::File& historyFolder)
{
    HistoryRotation rotation (historyFolder);
    if (! rotation.apply (midiFileData))
        return false;
    rotation.commit();
    return true;
}

//==============================================================================
bool SettingsManager::addMidiHistoryEntry (const juce::MidiBuffer& events, double sampleRate, double tempo,
                                           const juce::String& source, const juce::String& name,
                                           double loopStartSeconds, double loopEndSeconds)
{
    jassert (sampleRate > 0.0 && tempo > 0.0);   // the callers' contract

    if (events.isEmpty())
        return false;

    int noteCount = 0;
    // The bounds start crossed over, so the first note-on sets both of them.
    int minPitch = 127;
    int maxPitch = 0;
    double latestSeconds = 0.0;

    for (const auto metadata : events)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn())
        {
            ++noteCount;
            minPitch = juce::jmin (minPitch, message.getNoteNumber());
            maxPitch = juce::jmax (maxPitch, message.getNoteNumber());
        }
        // Counts every event, not just note-ons, so a closing note-off or a late controller also
        // extends the duration.
        latestSeconds = juce::jmax (latestSeconds, metadata.samplePosition / sampleRate);
    }

    // Input without a single note-on, such as controllers alone, is not kept and is not reported
    // as a failure.
    if (noteCount == 0)
        return false;

    // Seconds become quarter notes and then bars of four quarters, rounded up: 9 seconds at 120
    // beats per minute are 18 quarters, 4.5 bars, stored as 5. Events that all sit at sample 0
    // give 0 bars.
    const double durationBars = std::ceil (latestSeconds * tempo / 60.0 * 0.25);

    {
        // Input that matches the newest entry in note count, pitch range and bars counts as a
        // repeat and is dropped quietly. The notes themselves are not compared, so a different
        // take with the same four figures is dropped too. Older entries are not looked at.
        const juce::ScopedLock sl (lock);
        if (auto* object = root.getDynamicObject())
            if (auto* list = object->getProperty (midiHistoryKey).getArray())
                if (! list->isEmpty())
                    if (auto* newest = list->getReference (0).getDynamicObject())
                        if ((int) newest->getProperty ("noteCount") == noteCount
                            && (int) newest->getProperty ("minPitch") == minPitch
                            && (int) newest->getProperty ("maxPitch") == maxPitch
                            && std::abs ((double) newest->getProperty ("durationBars") - durationBars) < 0.05)
                            return false;
    }

    const auto midiFileData = buildHistoryMidiFile (events, sampleRate, tempo);
    const auto folder = getHistoryFolder();
    // Stays open until the end of the method: from a successful apply on, each way out must call
    // either undo or commit.
    HistoryRotation rotation (folder);

    // The empty check comes first, so a file that could not be built never starts a rotation. When
    // apply itself fails, it has already put the files back.
    if (midiFileData.isEmpty() || ! rotation.apply (midiFileData))
    {
        PluginLogger::getInstance().info ("SettingsManager::addMidiHistoryEntry - MIDI history left unchanged: cannot store the input's file in "
                                          + folder.getFullPathName());
        reportWriteFailure (WriteFailure::history);
        return false;
    }

    // Kept outside the locked block because the old list is needed again if save() fails.
    juce::var previousHistory;
    {
        const juce::ScopedLock sl (lock);
        auto* object = root.getDynamicObject();
        if (object == nullptr)
        {
            // The files have already shifted by now, so they must go back when there is no
            // document to take the new entry.
            rotation.undo();
            return false;
        }

        previousHistory = object->getProperty (midiHistoryKey);

        // A new list is built instead of changing the old one in place, which leaves
        // previousHistory intact. The new entry takes index 0 and each older one moves up by one,
        // just as the files did.
        juce::Array<juce::var> history;
        history.add (makeHistoryEntry (noteCount, minPitch, maxPitch, durationBars, source, name, tempo,
                                       sampleRate, loopStartSeconds, loopEndSeconds));

        if (auto* old = previousHistory.getArray())
            for (int i = 0; i < old->size() && i < maxHistoryEntries - 1; ++i)
                history.add (old->getReference (i));

        while (history.size() > maxHistoryEntries)
            history.removeLast();

        object->setProperty (midiHistoryKey, history);
    }

    // The files and the list in config.json must move together: a config.json that cannot be
    // written (a full disk) would name every file by the position of its neighbour.
    if (! save())
    {
        {
            const juce::ScopedLock sl (lock);
            // The list in memory is restored as well as the files; otherwise a later successful
            // save would write an entry whose file is gone.
            if (auto* object = root.getDynamicObject())
                object->setProperty (midiHistoryKey, previousHistory);
        }
        rotation.undo();
        PluginLogger::getInstance().info ("SettingsManager::addMidiHistoryEntry - MIDI history left unchanged: config.json could not be written");
        reportWriteFailure (WriteFailure::history);
        return false;
    }

    // Only now, with the new list saved, may the oldest file be deleted for good.
    rotation.commit();
    return true;
}

// Changes the loop of entry 0 only, and saves only if there is such an entry. Invalid bounds are
// ignored without a message: 4 to 2 seconds is refused, while 2 to 2 is accepted as an empty loop.
void SettingsManager::setLatestHistoryLoop (double loopStartSeconds, double loopEndSeconds)
{
    if (! std::isfinite (loopStartSeconds) || ! std::isfinite (loopEndSeconds)
        || loopStartSeconds < 0.0 || loopStartSeconds > loopEndSeconds)
        return;

    {
        const juce::ScopedLock sl (lock);
        auto* object = root.getDynamicObject();
        if (object == nullptr)
            return;

        auto* list = object->getProperty (midiHistoryKey).getArray();
        if (list == nullptr || list->isEmpty())
            return;

        auto* newest = list->getReference (0).getDynamicObject();
        if (newest == nullptr)
            return;

        // Changes the entry object that the list itself holds, so nothing has to be put back into
        // the document.
        newest->setProperty ("loopStart", loopStartSeconds);
        newest->setProperty ("loopEnd", loopEndSeconds);
    }

    save();
}

// Keeps the newest entry and its file, and removes the rest. The files go first and there is no
// way back, unlike in addMidiHistoryEntry. The logged number counts files actually deleted, not
// entries taken off the list.
void SettingsManager::clearMidiHistory()
{
    const auto folder = getHistoryFolder();
    int removed = 0;
    for (int position = 1; position < maxHistoryEntries; ++position)
    {
        const auto file = historyFile (folder, position);
        if (file.existsAsFile() && file.deleteFile())
            ++removed;
    }

    {
        const juce::ScopedLock sl (lock);
        if (auto* object = root.getDynamicObject())
            if (auto* list = object->getProperty (midiHistoryKey).getArray())
                if (list->size() > 1)
                    object->setProperty (midiHistoryKey, juce::Array<juce::var> { list->getReference (0) });
    }

    save();
    PluginLogger::getInstance().info ("Cleared MIDI history: " + juce::String (removed) + " entries removed");
}

// Reads one stored file back as notes with sample positions. A bad position, a missing or
// unreadable file and an unusable time format all give an empty buffer, so the caller cannot tell
// them apart. The store's lock is not held by this method while it reads the file.
juce::MidiBuffer SettingsManager::loadMidiHistoryItem (int position)
{
    if (position < 0 || position >= maxHistoryEntries)
        return {};

    const auto file = historyFile (getHistoryFolder(), position);
    if (! file.existsAsFile())
        return {};

    auto read = MidiFileReader::read (file);
    if (! read.wasRead())
        return {};
    const auto midiFile = std::move (read.midi);

    const int ticksPerQuarterNote = midiFile.getTimeFormat();
    // SMPTE formats come back negative and are refused together with 0, which would make the
    // division below fail.
    if (ticksPerQuarterNote <= 0)
        return {};

    double tempo = fallbackTempo;
    double sampleRate = fallbackSampleRate;
    const auto entries = getMidiHistory();
    // A file without an entry in the list still loads, at 120 beats per minute and 44100 Hz.
    if (position < entries.size())
    {
        // A hand-edited or damaged document must not divide by zero or place notes at garbage.
        tempo = positiveOr (entries.getReference (position).tempo, fallbackTempo);
        sampleRate = positiveOr (entries.getReference (position).sampleRate, fallbackSampleRate);
    }

    // The inverse of the factor in buildHistoryMidiFile: at 120 beats per minute, 44100 Hz and 480
    // ticks it is 45.9375, so tick 960 returns to sample 44100. The tempo comes from the entry;
    // the file's own tempo event is not used.
    const double samplesPerTick = sampleRate / (tempo / 60.0 * ticksPerQuarterNote);
    juce::MidiBuffer result;
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        const auto* sequence = midiFile.getTrack (track);
        for (int i = 0; i < sequence->getNumEvents(); ++i)
        {
            const auto& message = sequence->getEventPointer (i)->message;
            const auto status = message.getRawData()[0];
            // Lets through only note-offs (0x80 to 0x8f) and note-ons (0x90 to 0x9f) on all
            // channels. Controllers, pitch bend and the tempo and end-of-track events are left
            // out.
            if (status < 0x80 || status > 0x9f)
                continue;

            // Tracks are read one after the other, but addEvent inserts by position, so the merged
            // buffer is still in time order.
            result.addEvent (message, toSamplePosition (message.getTimeStamp() * samplesPerTick));
        }
    }
    return result;
}

// Returns copies made under the lock, so the caller can use them without holding it. A missing
// property reads as zero or empty text, which is why loadMidiHistoryItem checks tempo and sample
// rate before dividing.
juce::Array<MidiHistoryEntry> SettingsManager::getMidiHistory()
{
    juce::Array<MidiHistoryEntry> entries;

    const juce::ScopedLock sl (lock);
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return entries;

    auto* list = object->getProperty (midiHistoryKey).getArray();
    if (list == nullptr)
        return entries;

    for (auto& element : *list)
    {
        // A hand-edited list may be longer than the limit; entries past the twentieth are not
        // returned.
        if (entries.size() >= maxHistoryEntries)
            break;

        auto* e = element.getDynamicObject();
        if (e == nullptr)
            continue;

        MidiHistoryEntry entry;
        entry.timestamp = (juce::int64) e->getProperty ("timestamp");
        entry.noteCount = (int) e->getProperty ("noteCount");
        entry.minPitch = (int) e->getProperty ("minPitch");
        entry.maxPitch = (int) e->getProperty ("maxPitch");
        entry.durationBars = (double) e->getProperty ("durationBars");
        entry.source = e->getProperty ("source").toString();
        entry.name = e->getProperty ("name").toString();
        entry.tempo = (double) e->getProperty ("tempo");
        entry.sampleRate = (double) e->getProperty ("sampleRate");
        entry.loopStart = (double) e->getProperty ("loopStart");
        entry.loopEnd = (double) e->getProperty ("loopEnd");
        entries.add (entry);
    }
    return entries;
}
