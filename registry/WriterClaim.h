#pragma once

#include "registry/RegistryLayout.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** Keeps a slot's ring to one writer: the claim is the slot's writerToken, taken by
    compare-and-swap from 0 and kept alive by the holder's writes (its writeStamp moves every
    block). A claim whose writeStamp has not moved for the lease, as one contender sees it,
    lapses: that contender takes it over, and the old holder is refused from then on.

    One object per client and slot; it remembers what this client saw of another's claim. Used on
    the writing thread only (the report fields may be taken on any thread). No lock, no allocation,
    no system call: the caller passes the time.
*/
class WriterClaim
{
public:
    enum class Result
    {
        held,       // this client already held it
        claimed,    // it was free and is now this client's
        tookOver,   // another client's claim had lapsed and is now this client's
        refused     // another client holds it
    };

    Result acquire (registry::RegistrySlot& slot, std::uint32_t token, juce::int64 nowMs, int leaseMs) noexcept;

    /** Gives the claim up if `token` holds it. */
    static void release (registry::RegistrySlot& slot, std::uint32_t token) noexcept;

    static bool isHeldBy (const registry::RegistrySlot& slot, std::uint32_t token) noexcept;

    /** The holder that refused this client, once for each run of refusals by one holder; 0 when
        there is nothing new to report. */
    std::uint32_t takeRefusalToReport() noexcept { return refusalToReport.exchange (0, std::memory_order_acquire); }

    /** The holder whose lapsed claim this client took over; 0 when there is nothing new. */
    std::uint32_t takeTakeOverToReport() noexcept { return takeOverToReport.exchange (0, std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> observedHolder { 0 };
    std::atomic<juce::int64> observedStamp { 0 };
    std::atomic<juce::int64> observedSinceMs { 0 };
    std::atomic<std::uint32_t> refusingHolder { 0 };
    std::atomic<std::uint32_t> refusalToReport { 0 };
    std::atomic<std::uint32_t> takeOverToReport { 0 };
};
