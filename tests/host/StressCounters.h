#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** How the stress run's previews carry their number: pitch and velocity of the note-on, so that
    16256 numbers fit before they repeat. Any thread. */
namespace StressIds
{
    constexpr int period = 128 * 127;

    inline int pitchOf (juce::int64 id) noexcept { return (int) (id % period) % 128; }
    inline int velocityOf (juce::int64 id) noexcept { return 1 + (int) (id % period) / 128; }
    inline int idOf (int pitch, int velocity) noexcept { return (velocity - 1) * 128 + pitch; }
}

/** The stress generator's counters as it keeps them in a mapped file: what its registry client
    wrote, dropped and could not send per slot, the blocks it ran and whether it finished. Writes
    go to the shared mapping, so a reader sees them even after the process was killed. */
struct StressCounters
{
    struct Slot
    {
        std::atomic<juce::int64> written { 0 }, dropped { 0 }, unsent { 0 };
    };

    std::atomic<juce::int64> blocks { 0 };
    std::atomic<juce::int64> finished { 0 };
    Slot slots[5];

    void store (int slot, juce::int64 written, juce::int64 dropped, juce::int64 unsent) noexcept
    {
        slots[slot].written.store (written);
        slots[slot].dropped.store (dropped);
        slots[slot].unsent.store (unsent);
    }
};

static_assert (std::atomic<juce::int64>::is_always_lock_free);

/** Maps a counters file, creating it zeroed first when `create` is set. */
class StressCounterFile
{
public:
    StressCounterFile (const juce::File& file, bool create)
    {
        if (create)
        {
            file.getParentDirectory().createDirectory();
            juce::MemoryBlock zeros (sizeof (StressCounters), true);
            if (! file.replaceWithData (zeros.getData(), zeros.getSize()))
                return;
        }
        mapping = std::make_unique<juce::MemoryMappedFile> (file, juce::MemoryMappedFile::readWrite, false);
        if (mapping->getData() == nullptr || mapping->getSize() < sizeof (StressCounters))
            mapping.reset();
    }

    StressCounters* get() const noexcept
    {
        return mapping != nullptr ? static_cast<StressCounters*> (mapping->getData()) : nullptr;
    }

private:
    std::unique_ptr<juce::MemoryMappedFile> mapping;
};
