/*
 * Reshapes the notes of a written MIDI file into short phrases with gaps between them.
 * applyPhrasing looks up the style, reads the file, passes each track that has events through
 * phraseTrack and replaces the file with the result. phraseTrack separates notes from other
 * events, computes new times for the notes alone and merges both again under a new end-of-track
 * event. Gaps are plain tick counts that are not scaled to the file's resolution, so 240 ticks are
 * half a quarter note at 480 per quarter but a whole one at 240.
 */
#include "algorithms/Chord2MelodyPhrasing.h"

#include "core/MidiFileReader.h"
#include "core/PluginLogger.h"
#include "platform/FileIO.h"

#include <algorithm>
#include <vector>

namespace chord2melody
{
    // The style is left untouched when the word is unknown, so the return value must be checked
    // before it is used.
    bool findPhrasingStyle (const juce::String& phrasing, PhrasingStyle& style)
    {
        // The factors are single-precision values, widened for the arithmetic.
        if (phrasing == "Tight")
        {
            style = { 5, 120, (double) 0.88f };
            return true;
        }
        if (phrasing == "Natural")
        {
            style = { 4, 240, (double) 0.75f };
            return true;
        }
        if (phrasing == "Loose")
        {
            style = { 3, 360, (double) 0.6f };
            return true;
        }
        return false;
    }

    juce::MidiMessageSequence phraseTrack (const juce::MidiMessageSequence& track, const PhrasingStyle& style,
                                           double unmatchedLengthTicks)
    {
        // Pairing changes the links between events, so it works on a copy of the caller's track.
        auto paired = track;
        paired.updateMatchedPairs();

        std::vector<PhrasingNote> notes;
        juce::MidiMessageSequence rebuilt;
        // A negative value marks a track without an end event, since 0 is a possible time for one.
        double endOfTrackTick = -1.0;

        for (int i = 0; i < paired.getNumEvents(); ++i)
        {
            const auto* holder = paired.getEventPointer (i);
            const auto& message = holder->message;
            const auto time = message.getTimeStamp();

            if (message.isNoteOn())
            {
                // JUCE does not count a note-on with velocity 0 as a note-on here but as a
                // note-off, so it closes a note and never starts one.
                const auto end = holder->noteOffObject != nullptr ? holder->noteOffObject->message.getTimeStamp()
                                                                  : time + unmatchedLengthTicks;
                notes.push_back ({ time, end, message.getNoteNumber(), message.getChannel(), message.getVelocity() });
            }
            else if (message.isEndOfTrackMetaEvent())
            {
                // Held back rather than copied, because delayed notes may move the end; a fresh
                // event is added last.
                endOfTrackTick = std::max (endOfTrackTick, time);
            }
            else if (! message.isNoteOff())
            {
                rebuilt.addEvent (message);
            }
        }

        std::stable_sort (notes.begin(), notes.end(),
                          [] (const PhrasingNote& a, const PhrasingNote& b) { return a.startTick < b.startTick; });

        // Every phrase after the first starts one gap late, never the sum of the gaps before it, so
        // the line keeps to its beat; and no note may end after the track did, so the loop's last
        // phrase stays whole.
        auto limitTick = endOfTrackTick;
        for (const auto& note : notes)
            limitTick = std::max (limitTick, note.endTick);

        constexpr double shortestTicks = 30.0;
        // With 0 notes per phrase the loop below would never advance. The stride becomes 1 then,
        // while the separate tests of notesPerPhrase switch off the delay and the extra
        // shortening.
        const auto perPhrase = (size_t) std::max (style.notesPerPhrase, 1);
        std::vector<juce::MidiMessage> noteOns;
        std::vector<juce::MidiMessage> noteOffs;
        for (size_t first = 0; first < notes.size(); first += perPhrase)
        {
            const auto last = std::min (first + perPhrase, notes.size()) - 1;
            auto delayTicks = 0.0;
            // The whole phrase shares one delay, so its inner rhythm is kept. Its last note starts
            // latest and sets the limit: with a gap of 240, a limit of 3840 and a last start of
            // 3600, the delay is 3840 - 30 - 3600 = 210. A negative result becomes 0.
            if (first > 0 && style.notesPerPhrase > 0)
                delayTicks = juce::jlimit (0.0, (double) style.gapTicks, limitTick - shortestTicks - notes[last].startTick);

            for (auto j = first; j <= last; ++j)
            {
                const auto& note = notes[j];
                // Only a full phrase gets the shorter last note; leftover notes at the end of a
                // track keep the normal factor. With "Natural", 480 ticks become 360, or 252 for
                // the last of four.
                const auto endsPhrase = style.notesPerPhrase > 0 && (j + 1) % (size_t) style.notesPerPhrase == 0;
                const auto factor = endsPhrase ? style.lengthFactor * 0.7 : style.lengthFactor;
                const auto startTick = note.startTick + delayTicks;
                const auto lengthTicks = std::max (shortestTicks, (note.endTick - note.startTick) * factor);
                // The 30 tick minimum is applied last and therefore wins over the limit.
                const auto endTick = std::max (std::min (startTick + lengthTicks, limitTick), startTick + shortestTicks);

                noteOns.push_back (juce::MidiMessage::noteOn (note.channel, note.noteNumber, note.velocity).withTimeStamp (startTick));
                noteOffs.push_back (juce::MidiMessage::noteOff (note.channel, note.noteNumber, (juce::uint8) 0).withTimeStamp (endTick));
            }
        }

        // Equal times keep the order added: other events, then note-offs, then note-ons, so a
        // note ending where the next starts does not cut it.
        for (const auto& message : noteOffs)
            rebuilt.addEvent (message);
        for (const auto& message : noteOns)
            rebuilt.addEvent (message);
        rebuilt.sort();

        // A note that started within its last 30 ticks may still reach past the old end; an
        // end-of-track event in front of notes would hide them from most readers.
        if (endOfTrackTick >= 0.0 || rebuilt.getNumEvents() > 0)
            rebuilt.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (std::max (endOfTrackTick, rebuilt.getEndTime())));
        return rebuilt;
    }

    bool applyPhrasing (const juce::File& file, const juce::String& phrasing)
    {
        PhrasingStyle style;
        if (! findPhrasingStyle (phrasing, style))
            return false;

        auto read = MidiFileReader::read (file);
        if (! read.wasRead())
            return false;
        const auto source = std::move (read.midi);

        const auto timeFormat = (int) source.getTimeFormat();
        // JUCE reports a time format in frames per second as a negative number; such a file has no
        // ticks per quarter note to work with.
        if (timeFormat <= 0)
            return false;

        juce::MidiFile phrased;
        phrased.setTicksPerQuarterNote (timeFormat);
        for (int t = 0; t < source.getNumTracks(); ++t)
        {
            // Empty tracks are added too, so the number and order of tracks stay the same. A note
            // without an end is given one quarter note.
            const auto& track = *source.getTrack (t);
            phrased.addTrack (track.getNumEvents() == 0 ? juce::MidiMessageSequence()
                                                        : phraseTrack (track, style, (double) timeFormat));
        }

        // The file is built in memory first, so a failure while composing it never reaches the
        // disk. In that case the replace call is skipped and the logged error text stays empty.
        juce::MemoryOutputStream bytes;
        juce::String error;
        if (! phrased.writeTo (bytes, 1) || ! platform::replaceFileAtomically (file, bytes.getData(), bytes.getDataSize(), &error))
        {
            PluginLogger::getInstance().debug ("Chord2Mel: phrasing left " + file.getFileName() + " unchanged: " + error);
            return false;
        }
        return true;
    }
}
