#pragma once

#include <array>
#include <cstddef>
#include <vector>

/** Note-ons waiting for their note-offs, one first-in first-out queue per MIDI channel (1..16)
    and note number (0..127), as the piano roll and the thumbnail pair a clip's events. Each push
    and pop costs constant work; the queues keep their storage for the object's life.

    Entry is whatever a view keeps of a pending note-on. Message thread (a plain value).
*/
template <typename Entry>
class NoteOnQueues
{
public:
    NoteOnQueues() : queues (numQueues) {}

    /** channel 1..16, note 0..127; anything else is ignored. */
    void push (int channel, int note, const Entry& entry)
    {
        if (auto* q = find (channel, note))
            q->entries.push_back (entry);
    }

    /** Takes the oldest pending entry of that channel and note; false when there is none. */
    bool popOldest (int channel, int note, Entry& out)
    {
        auto* q = find (channel, note);
        if (q == nullptr || q->head >= q->entries.size())
            return false;

        out = q->entries[q->head++];
        return true;
    }

    /** Calls fn (channel, note, entry) for every entry still pending, channel by channel, note by
        note, oldest first, and empties the queues. */
    template <typename Fn>
    void drainRemaining (Fn&& fn)
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            for (int note = 0; note < 128; ++note)
            {
                auto& q = queues[index (channel, note)];
                for (auto i = q.head; i < q.entries.size(); ++i)
                    fn (channel, note, q.entries[i]);

                q.entries.clear();
                q.head = 0;
            }
        }
    }

private:
    struct Queue
    {
        std::vector<Entry> entries;
        std::size_t head = 0;
    };

    static constexpr std::size_t numQueues = 16 * 128;
    static std::size_t index (int channel, int note) { return (std::size_t) ((channel - 1) * 128 + note); }

    Queue* find (int channel, int note)
    {
        if (channel < 1 || channel > 16 || note < 0 || note > 127)
            return nullptr;
        return &queues[index (channel, note)];
    }

    std::vector<Queue> queues;
};
