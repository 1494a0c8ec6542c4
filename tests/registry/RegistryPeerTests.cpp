// Receivers in processes of their own: a child claims a slot and keeps it alive with heartbeats
// and its pid file; killed with SIGKILL, it leaves a ghost that the generator's clean-up frees.
#include "PeerProcess.h"
#include "RegistryFixture.h"
#include "platform/ProcessInfo.h"

#include <regex>

class RegistryPeerTest : public RegistryFixture
{
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        generator = std::make_unique<SharedRegistry>();
    }

    void TearDown() override
    {
        generator.reset();
        RegistryFixture::TearDown();
    }

    /** Starts a peer that holds a slot for `uuid`; the slot once it and its pid file are there. */
    int startHolder (PeerProcess& peer, const juce::String& uuid)
    {
        if (! peer.start ({ "hold", dataRoot->getRoot().getFullPathName(), "Ghost", uuid }))
            return -1;

        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            const auto slot = generator->findSlotByUuid (uuid);
            if (slot >= 0 && pidFile (slot).existsAsFile())
                return slot;
            juce::Thread::sleep (10);
        }
        return -1;
    }

    template <typename Predicate>
    static bool waitFor (int timeoutMs, Predicate predicate)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! predicate())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (10);
        }
        return true;
    }

    std::unique_ptr<SharedRegistry> generator;
};

TEST_F (RegistryPeerTest, aReceiverProcessKeepsItsSlotAliveAndItsPidFileInPlace)
{
    PeerProcess peer;
    const auto slot = startHolder (peer, "feed0000feed0000feed0000feed0000");
    ASSERT_GE (slot, 0);

    const auto pid = pidFile (slot).loadFileAsString().getIntValue();
    EXPECT_NE (pid, platform::getCurrentProcessId());
    EXPECT_TRUE (platform::isProcessAlive (pid));
    // The child writes the same log, in its own time.
    const auto registerLine = "[SharedRegistry] REGISTER slot=" + juce::String (slot) + ", name=\"Ghost\", uuid=feed0000";
    EXPECT_TRUE (waitFor (10000, [&] { return logLinesWith (registerLine).size() > 0; }));
    EXPECT_EQ (logLinesWith (registerLine).size(), 1) << "the child writes the same log";

    const auto firstBeat = generator->getHeartbeatMs (slot);
    EXPECT_TRUE (waitFor (10000, [&] { return generator->getHeartbeatMs (slot) > firstBeat; }));

    // Deleted behind its back, the pid file comes back with the next heartbeat.
    ASSERT_TRUE (pidFile (slot).deleteFile());
    EXPECT_TRUE (waitFor (10000, [&] { return pidFile (slot).existsAsFile(); }));
    EXPECT_EQ (pidFile (slot).loadFileAsString(), juce::String (pid));

    generator->cleanupGhostSlots();
    EXPECT_EQ (generator->findSlotByUuid ("feed0000feed0000feed0000feed0000"), slot);
    EXPECT_EQ (logLinesWith ("CLEANUP removed").size(), 0);
}

TEST_F (RegistryPeerTest, cleanupGhostSlotsFreesTheSlotOfAReceiverProcessKilledWithSigkill)
{
    struct Case
    {
        const char* name;
        bool heartbeatStale;   // the killed receiver's last heartbeat is also 15 s old
    };

    for (const auto& c : { Case { "dead process", false }, Case { "stale heartbeat", true } })
    {
        SCOPED_TRACE (c.name);
        generator->hardReset ("next case");

        // A live receiver of this process stays through the clean-up.
        SharedRegistry bystander;
        ASSERT_EQ (bystander.registerSlot ("Live", "11112222333344445555666677778888", false), 0);

        PeerProcess peer;
        const auto slot = startHolder (peer, "dead0000dead0000dead0000dead0000");
        ASSERT_EQ (slot, 1);
        const auto pid = pidFile (slot).loadFileAsString().getIntValue();

        ASSERT_TRUE (peer.killAndReap());
        ASSERT_FALSE (platform::isProcessAlive (pid));

        if (c.heartbeatStale)
            rawSlot (slot).heartbeatMs = juce::Time::currentTimeMillis() - 15000;

        const auto linesBefore = logLines().size();
        const auto version = generator->getVersion();
        generator->cleanupGhostSlots();
        auto lines = logLines();
        lines.removeRange (0, linesBefore);
        ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");

        const auto reason = c.heartbeatStale ? std::string ("heartbeat-stale\\(150[0-9][0-9]ms\\)")
                                             : "pid-dead-or-invalid\\(" + std::to_string (pid) + "\\)";
        EXPECT_TRUE (std::regex_search (lines[0].toStdString(), std::regex ("\\[DEBUG\\] \\[SharedRegistry\\] CLEANUP removed ghost slot=1, reason=" + reason + "$")))
            << lines[0];
        EXPECT_TRUE (lines[1].endsWith ("[SharedRegistry] CLEANUP summary -> count=1, version=" + juce::String (version + 1)
                                        + ", activeSlots=[#0:Live:11112222]"))
            << lines[1];

        EXPECT_EQ (generator->findSlotByUuid ("dead0000dead0000dead0000dead0000"), -1);
        EXPECT_FALSE (pidFile (slot).existsAsFile());
        EXPECT_TRUE (bystander.isOwnedBy (0, "11112222333344445555666677778888"));

        // The freed slot is the next receiver's.
        EXPECT_EQ (bystander.registerSlot ("Next", "9999", false), 1);
        ASSERT_TRUE (bystander.unregisterSlot (0, ""));
    }
}
