/*
 * Converts between a JUCE event sequence and the plain NoteTrack value. Reading makes one pass for
 * the time of the last note event, a second that collects notes, tempos, time signatures and
 * controllers, and a third that gives unpaired notes a length, which needs the results of both.
 * Only then are the notes sorted. Writing builds raw messages group by group, relying on insertion
 * order for events of equal time, and closes with an end-of-track event no earlier than anything
 * else.
 */
#include "core/NoteTrack.h"

#include "core/PluginLogger.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The sum of two times at this limit is 2^30, which still fits an int.
    constexpr int maxFileTick = 1 << 29;

    bool isMeta (const juce::MidiMessage& m, int type) noexcept
    {
        return m.getRawDataSize() >= 2 && m.getRawData()[0] == 0xff && m.getRawData()[1] == type;
    }

    // Meta data byte i, or 0 when the event is too short to carry it.
    int metaByte (const juce::MidiMessage& m, int i) noexcept
    {
        return i < m.getMetaEventLength() ? m.getMetaEventData()[i] : 0;
    }

    int clampChannel (int channel) noexcept
    {
        return juce::jlimit (0, 15, channel);
    }

    /** The end of an unpaired note: the first bar line at or after d, bars following the time
        signatures met on the way. A signature lying inside a bar starts a new bar there. */
    juce::int64 firstBarLineAtOrAfter (juce::int64 d, int ppq, const std::vector<TimeSignatureChange>& signatures)
    {
        // Walks from bar line to bar line, with e as the current line, starting at tick 0 in 4/4
        // until a signature says otherwise.
        juce::int64 e = 0;
        juce::int64 barTicks = 4 * (juce::int64) ppq;
        size_t next = 0;

        for (;;)
        {
            // All signatures reached by e take effect before the next step, so the last of several
            // at one tick decides. Those with a zero or negative part are consumed without
            // changing the bar length.
            while (next < signatures.size() && signatures[next].tick <= e)
            {
                const auto& sig = signatures[next++];
                if (sig.numerator > 0 && sig.denominator > 0)
                {
                    // At 480 ticks per quarter, 3/4 gives 480 * 3 * 4 / 4 = 1440 ticks; the first
                    // bar line at or after 2000 is then 2880.
                    barTicks = (juce::int64) ppq * sig.numerator * 4 / sig.denominator;
                    // Integer division can give 0 for a short bar at a low resolution, and
                    // barTicks is a divisor below.
                    if (barTicks < 2)
                        barTicks = 1;
                }
            }

            if (e >= d)
                return e;

            // Whole bars at once rather than one by one: a tiny bar in a long track would
            // otherwise take millions of steps.
            const auto barsToEnd = (d - e + barTicks - 1) / barTicks;
            if (next >= signatures.size())
                return e + barsToEnd * barTicks;

            const juce::int64 sigTick = signatures[next].tick;   // > e here
            const auto barsToSig = (sigTick - e) / barTicks;
            // When d is reached before the next signature interrupts the bars, jump straight to
            // its bar line; the next round returns it.
            if (barsToEnd <= barsToSig)
            {
                e += barsToEnd * barTicks;
            }
            else
            {
                e += barsToSig * barTicks;
                // The signature cuts the running bar short: in 4/4 at 480 ticks per quarter with a
                // signature at 2000, e goes to 1920 and then to 2000. Landing on the signature
                // also guarantees that the next round consumes it, so the loop ends.
                if (e < sigTick)
                    e = sigTick;
            }
        }
    }

    juce::MidiMessage makeMessage (std::initializer_list<juce::uint8> bytes, double timeStamp)
    {
        return juce::MidiMessage (bytes.begin(), (int) bytes.size(), timeStamp);
    }
}

int truncateMidiTimeToTick (double timeStamp) noexcept
{
    if (! (timeStamp > 0.0))   // also NaN
        return 0;
    // The limit is tested before the cast, since converting a double beyond the int range is
    // undefined.
    return timeStamp >= (double) maxFileTick ? maxFileTick : (int) timeStamp;
}

NoteTrack fromJuce (const juce::MidiMessageSequence& sequence, int ticksPerQuarter)
{
    const int ppq = ticksPerQuarter;
    NoteTrack track;
    track.ticksPerQuarter = ppq;

    const int numEvents = sequence.getNumEvents();

    bool anyNoteEvent = false;
    double latestNoteTime = 0.0;
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        if (m.isNoteOn() || m.isNoteOff())
        {
            latestNoteTime = anyNoteEvent ? std::max (latestNoteTime, m.getTimeStamp()) : m.getTimeStamp();
            anyNoteEvent = true;
        }
    }
    // The length runs to the last note-on or note-off; later controllers, meta events or the
    // end-of-track event do not extend it.
    track.lengthTicks = anyNoteEvent ? truncateMidiTimeToTick (latestNoteTime) : 0;

    // Positions in track.notes, not pointers, because the vector may reallocate while it grows.
    // They hold only until the notes are sorted.
    std::vector<size_t> unpaired;
    const bool logDefaults = PluginLogger::getInstance().isDebugEnabled();

    for (int i = 0; i < numEvents; ++i)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        const double time = m.getTimeStamp();

        if (m.isNoteOn())
        {
            MidiNote note;
            note.pitch = m.getNoteNumber();
            note.startTick = truncateMidiTimeToTick (time);
            note.velocity = m.getVelocity();
            // Taken from the status byte to get 0 to 15; JUCE's getChannel counts from 1.
            note.channel = m.getRawData()[0] & 0x0f;
            note.durationTicks = ppq;

            bool paired = false;
            for (int j = i + 1; j < numEvents; ++j)
            {
                // By JUCE's defaults isNoteOff also accepts a note-on with velocity 0, and
                // isNoteOn rejects it, so such events end notes here.
                const auto& off = sequence.getEventPointer (j)->message;
                if (! off.isNoteOff() || off.getNoteNumber() != note.pitch || (off.getRawData()[0] & 0x0f) != note.channel)
                    continue;

                // The difference is truncated, so a note-off less than one tick later counts as
                // simultaneous and the search goes on to a later one.
                const int difference = truncateMidiTimeToTick (off.getTimeStamp() - time);
                if (difference > 0)
                {
                    note.durationTicks = difference;
                    paired = true;
                    break;
                }
            }

            if (logDefaults && note.durationTicks == ppq)
                PluginLogger::getInstance().debug ("fromJuce: note p=" + juce::String (note.pitch) + " t=" + juce::String (note.startTick)
                                                   + " dur=DEFAULT(" + juce::String (ppq) + ")");

            if (! paired)
                unpaired.push_back (track.notes.size());
            if (note.channel == 9)
                track.hasDrumChannel = true;
            track.notes.push_back (note);
        }
        else if (isMeta (m, 0x51))
        {
            // The tempo is a 24-bit big-endian count of microseconds per quarter: bytes 07 a1 20
            // are 500000, or 0.5 s, giving 120 BPM. A count of 0 falls back to 120 instead of
            // dividing by zero.
            const auto secondsPerQuarter = ((metaByte (m, 0) << 16) | (metaByte (m, 1) << 8) | metaByte (m, 2)) / 1000000.0;
            track.tempos.push_back ({ truncateMidiTimeToTick (time), secondsPerQuarter > 0.0 ? 60.0 / secondsPerQuarter : 120.0 });
        }
        else if (isMeta (m, 0x58))
        {
            // The file stores the denominator as a power of two, so 3 means 8. The mask keeps the
            // shift below 32, where it is defined.
            const auto denominator = (int) (1u << (metaByte (m, 1) & 0x1f));
            track.timeSignatures.push_back ({ truncateMidiTimeToTick (time), metaByte (m, 0), denominator });
        }
        else if (m.isController())
        {
            track.controllers.push_back ({ truncateMidiTimeToTick (time), m.getRawData()[0] & 0x0f, m.getControllerNumber(), m.getControllerValue() });
        }
    }

    // This waits until the loop is over because the bar lines depend on every time signature of
    // the track.
    for (auto index : unpaired)
    {
        auto& note = track.notes[index];
        // At least one tick past the start, so the note cannot come out empty. With 480 ticks per
        // quarter in 4/4, a last note starting at 1800 gives d = 1801 and e = 1920, hence 120
        // ticks; one starting at 0 in the same track is held to 480.
        const auto d = std::max ((juce::int64) track.lengthTicks, (juce::int64) note.startTick + 1);
        const auto e = ppq > 0 ? firstBarLineAtOrAfter (d, ppq, track.timeSignatures) : d;
        note.durationTicks = (int) std::max ((juce::int64) 1, std::min (e - note.startTick, (juce::int64) ppq));
    }

    // Stable, so that notes of equal start keep the order of the file.
    std::stable_sort (track.notes.begin(), track.notes.end(),
                      [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    return track;
}

juce::MidiMessageSequence toJuce (const NoteTrack& track)
{
    juce::MidiMessageSequence sequence;
    bool anyAdded = false;
    double latest = 0.0;

    // addEvent places an event after every event of equal or earlier time, so equal times keep
    // the order in which they are added here.
    auto add = [&] (const juce::MidiMessage& m) {
        // Starts from the first event's own time rather than 0, and later decides where the
        // end-of-track event goes.
        latest = anyAdded ? std::max (latest, m.getTimeStamp()) : m.getTimeStamp();
        anyAdded = true;
        sequence.addEvent (m);
    };

    for (const auto& note : track.notes)
    {
        if (note.pitch < 0 || note.pitch > 127 || note.durationTicks <= 0)
            continue;

        const auto channel = (juce::uint8) clampChannel (note.channel);
        const auto pitch = (juce::uint8) note.pitch;
        // Only the low eight bits count, and 128 to 255 become 127: 200 is written as 127, 300 as
        // 44.
        const auto lowBits = note.velocity & 0xff;
        const auto velocity = (juce::uint8) (lowBits >= 128 ? 127 : lowBits);
        const double start = note.startTick;

        add (makeMessage ({ (juce::uint8) (0x90 + channel), pitch, velocity }, start));
        add (makeMessage ({ (juce::uint8) (0x80 + channel), pitch, 0 }, start + note.durationTicks));
    }

    for (const auto& tempo : track.tempos)
    {
        // Three bytes hold at most 0xffffff microseconds; a non-positive or absurd tempo is clamped.
        const double micros = std::floor (60000000.0 / tempo.bpm);
        // 120 BPM gives 500000. A tempo of 0 divides to infinity and is held at 0xffffff, a
        // negative one at 0; NaN is handled apart because the limits would not catch it.
        const auto perQuarter = std::isnan (micros) ? 0 : (juce::uint32) juce::jlimit (0.0, (double) 0xffffff, micros);
        add (makeMessage ({ 0xff, 0x51, 0x03, (juce::uint8) (perQuarter >> 16), (juce::uint8) (perQuarter >> 8), (juce::uint8) perQuarter },
                          tempo.tick));
    }

    for (const auto& sig : track.timeSignatures)
    {
        int power = 0;
        // Finds the smallest power of two not below the denominator: 8 gives 3, and 6 is also
        // written as 3.
        while (power < 31 && ((juce::int64) 1 << power) < sig.denominator)
            ++power;
        add (makeMessage ({ 0xff, 0x58, 0x04, (juce::uint8) sig.numerator, (juce::uint8) power, 1, 0x60 }, sig.tick));
    }

    for (const auto& cc : track.controllers)
        add (makeMessage ({ (juce::uint8) (0xb0 + clampChannel (cc.channel)), (juce::uint8) (cc.controller & 0x7f), (juce::uint8) (cc.value & 0x7f) },
                          cc.tick));

    // The 14-bit value is split into seven low and seven high bits, low first: the centre 8192
    // becomes 0 and 64.
    for (const auto& bend : track.pitchBends)
        add (makeMessage ({ (juce::uint8) (0xe0 + clampChannel (bend.channel)), (juce::uint8) (bend.value & 0x7f), (juce::uint8) ((bend.value >> 7) & 0x7f) },
                          bend.tick));

    sequence.sort();

    // lengthTicks may lie before the last event, for instance when a controller follows the notes,
    // so the later of the two is used.
    const double endTime = anyAdded ? std::max ((double) track.lengthTicks, latest) : (double) track.lengthTicks;
    sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (endTime));
    sequence.sort();
    return sequence;
}
