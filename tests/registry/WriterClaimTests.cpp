// One writer per slot: the claim in the slot, its lease and its reports, with the clock in the
// test's hand.
#include "registry/WriterClaim.h"

#include <gtest/gtest.h>

#include <memory>

using registry::RegistrySlot;

namespace
{
    // All three are nonzero because zero has a meaning of its own: a released slot holds
    // writerToken 0, and the report getters return 0 when there is nothing to tell.
    constexpr std::uint32_t tokenA = 0x1001, tokenB = 0x2002, tokenC = 0x3003;
    constexpr int leaseMs = 2000;
}

class WriterClaimTest : public ::testing::Test
{
protected:
    std::unique_ptr<RegistrySlot> slot = std::make_unique<RegistrySlot>();
    // The slot is shared, but each client's observations stay in its own object, so b's lease
    // timing does not depend on a's.
    WriterClaim a, b, c;   // what each client has seen
};

TEST_F (WriterClaimTest, acquireTakesAFreeClaimAndKeepsIt)
{
    EXPECT_EQ (a.acquire (*slot, tokenA, 0, leaseMs), WriterClaim::Result::claimed);
    EXPECT_EQ (slot->writerToken, tokenA);
    // The stamp has not moved for far longer than the lease, yet the holder's own token still gets
    // held.
    EXPECT_EQ (a.acquire (*slot, tokenA, 99999, leaseMs), WriterClaim::Result::held);
    EXPECT_TRUE (WriterClaim::isHeldBy (*slot, tokenA));
}

TEST_F (WriterClaimTest, acquireRefusesWhileTheHolderKeepsWriting)
{
    a.acquire (*slot, tokenA, 0, leaseMs);

    // Each look comes a full lease after the previous one, so only the changed stamp (1, 2001,
    // 4001 and so on) keeps b refused.
    for (juce::int64 nowMs = 0; nowMs < 10 * leaseMs; nowMs += leaseMs)
    {
        slot->writeStamp = nowMs + 1;   // the holder's block counter moves
        EXPECT_EQ (b.acquire (*slot, tokenB, nowMs, leaseMs), WriterClaim::Result::refused);
    }
    EXPECT_EQ (slot->writerToken, tokenA);
}

TEST_F (WriterClaimTest, acquireTakesOverAClaimWhoseStampStoodStillForTheLease)
{
    a.acquire (*slot, tokenA, 0, leaseMs);
    slot->writeStamp = 7;

    // The lease runs from b's first look at 1000, not from a's claim at 0: 2999 is still refused,
    // 3000 takes over.
    EXPECT_EQ (b.acquire (*slot, tokenB, 1000, leaseMs), WriterClaim::Result::refused);
    EXPECT_EQ (b.acquire (*slot, tokenB, 1000 + leaseMs - 1, leaseMs), WriterClaim::Result::refused);
    EXPECT_EQ (b.acquire (*slot, tokenB, 1000 + leaseMs, leaseMs), WriterClaim::Result::tookOver);
    EXPECT_EQ (slot->writerToken, tokenB);
    EXPECT_EQ (b.takeTakeOverToReport(), tokenA);
    EXPECT_EQ (b.takeTakeOverToReport(), 0u);

    // The old holder comes back to a slot with a writer.
    EXPECT_EQ (a.acquire (*slot, tokenA, 1000 + leaseMs, leaseMs), WriterClaim::Result::refused);
}

TEST_F (WriterClaimTest, refusalIsReportedOncePerHolder)
{
    a.acquire (*slot, tokenA, 0, leaseMs);
    c.acquire (*slot, tokenC, 0, leaseMs);
    c.acquire (*slot, tokenC, 1, leaseMs);
    EXPECT_EQ (c.takeRefusalToReport(), tokenA);
    // This refusal names tokenA again, which was already reported, so nothing new is queued.
    c.acquire (*slot, tokenC, 2, leaseMs);
    EXPECT_EQ (c.takeRefusalToReport(), 0u) << "the same holder in a row";

    // Releasing lets b claim at 3 without waiting out the lease, and the new holder makes c's next
    // refusal reportable.
    WriterClaim::release (*slot, tokenA);
    b.acquire (*slot, tokenB, 3, leaseMs);
    c.acquire (*slot, tokenC, 4, leaseMs);
    EXPECT_EQ (c.takeRefusalToReport(), tokenB);
}

TEST_F (WriterClaimTest, releaseGivesUpOnlyOwnClaim)
{
    a.acquire (*slot, tokenA, 0, leaseMs);
    WriterClaim::release (*slot, tokenB);
    EXPECT_EQ (slot->writerToken, tokenA);
    WriterClaim::release (*slot, tokenA);
    EXPECT_EQ (slot->writerToken, 0u);
    EXPECT_EQ (b.acquire (*slot, tokenB, 0, leaseMs), WriterClaim::Result::claimed);
}
