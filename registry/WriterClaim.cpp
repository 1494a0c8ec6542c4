/*
 * Decides which client may write to a slot by swapping tokens in the shared writerToken. A
 * contender calls acquire repeatedly: a free slot is claimed at once, while a held one is watched
 * through its writeStamp until that has stood still for the lease. What was observed stays in this
 * object; only writerToken is changed in the slot.
 */
#include "registry/WriterClaim.h"

using registry::RegistrySlot;

namespace
{
    // On failure `expected` receives the value found, which acquire then treats as the refusing
    // holder.
    bool compareExchange (std::uint32_t& field, std::uint32_t& expected, std::uint32_t desired) noexcept
    {
        return __atomic_compare_exchange_n (&field, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
}

WriterClaim::Result WriterClaim::acquire (RegistrySlot& slot, std::uint32_t token, juce::int64 nowMs, int leaseMs) noexcept
{
    auto holder = __atomic_load_n (&slot.writerToken, __ATOMIC_ACQUIRE);

    if (holder == token)
    {
        // Ends the run of refusals, so the same holder is reported again if it refuses this client
        // later.
        refusingHolder.store (0, std::memory_order_relaxed);
        return Result::held;
    }

    if (holder == 0)
    {
        if (compareExchange (slot.writerToken, holder, token))
        {
            refusingHolder.store (0, std::memory_order_relaxed);
            return Result::claimed;
        }
        // Another contender was quicker; `holder` is now the winner.
    }
    else
    {
        const auto stamp = (juce::int64) __atomic_load_n (&slot.writeStamp, __ATOMIC_ACQUIRE);

        // With a lease of 500, a stamp first seen at 1000 and still unchanged at 1500 has lapsed.
        if (observedHolder.load (std::memory_order_relaxed) != holder
            || observedStamp.load (std::memory_order_relaxed) != stamp)
        {
            // The holder wrote since we last looked (or is new to us): the lease starts again.
            observedHolder.store (holder, std::memory_order_relaxed);
            observedStamp.store (stamp, std::memory_order_relaxed);
            observedSinceMs.store (nowMs, std::memory_order_relaxed);
        }
        else if (nowMs - observedSinceMs.load (std::memory_order_relaxed) >= leaseMs)
        {
            const auto lapsed = holder;
            if (compareExchange (slot.writerToken, holder, token))
            {
                observedHolder.store (0, std::memory_order_relaxed);
                refusingHolder.store (0, std::memory_order_relaxed);
                takeOverToReport.store (lapsed, std::memory_order_release);
                return Result::tookOver;
            }
        }
    }

    if (refusingHolder.exchange (holder, std::memory_order_relaxed) != holder)
        refusalToReport.store (holder, std::memory_order_release);

    return Result::refused;
}

void WriterClaim::release (RegistrySlot& slot, std::uint32_t token) noexcept
{
    // Swapping from `token` instead of storing 0 leaves the claim alone when another client has
    // taken it over.
    auto expected = token;
    compareExchange (slot.writerToken, expected, 0);
}

bool WriterClaim::isHeldBy (const RegistrySlot& slot, std::uint32_t token) noexcept
{
    return __atomic_load_n (&slot.writerToken, __ATOMIC_ACQUIRE) == token;
}
