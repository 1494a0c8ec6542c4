// The ring under load: random bursts from a writer, a reader that stalls now and then so the ring
// fills up, in two processes and in two threads of one. Every event the writer accepted must
// arrive once, in order and intact, and nothing may hang.
#include "PeerProcess.h"
#include "RegistryFixture.h"
#include "StressTraffic.h"

#include <atomic>
#include <thread>

class RegistryStressTest : public RegistryFixture
{
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        buffer.ensureSize (256 * 1024);
    }

    /** Reads until `writing` turns false, stalling now and then (once for sure, early on). */
    template <typename StillWriting>
    void readWhile (SharedRegistry& client, int slot, StillWriting writing, int timeoutMs)
    {
        juce::Random random (4242);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (writing() && juce::Time::getMillisecondCounter() < end)
        {
            readOnce (client, slot);

            if ((stalls == 0 && reader.next > 300) || random.nextInt (300) == 0)
            {
                ++stalls;
                juce::Thread::sleep (50 + random.nextInt (250));
            }
            else
            {
                juce::Thread::sleep (1);
            }
        }
    }

    void readOnce (SharedRegistry& client, int slot)
    {
        buffer.clear();
        client.ReadMidi (slot, buffer);
        reader.take (buffer);
    }

    void expectEverythingAccepted (const stress::WriterResult& written)
    {
        EXPECT_EQ (reader.failure, "");
        EXPECT_EQ ((juce::int64) reader.next, written.accepted);
        EXPECT_EQ (written.refused, 0);
        EXPECT_GT (written.accepted, 2000);
        EXPECT_GT (written.dropped, 0) << "the reader's stalls never filled the ring";
        EXPECT_GT (stalls, 0);
    }

    juce::MidiBuffer buffer;
    stress::Reader reader;
    int stalls = 0;
};

TEST_F (RegistryStressTest, writerAndReaderInTwoProcessesDeliverEveryAcceptedEventOnceInOrder)
{
    SharedRegistry receiver;
    const juce::String uuid = "57e55000057e55000057e55000057e55";
    const auto slot = receiver.registerSlot ("Stress", uuid, false);
    ASSERT_GE (slot, 0);
    readOnce (receiver, slot);

    PeerProcess writer;
    ASSERT_TRUE (writer.start ({ "write", dataRoot->getRoot().getFullPathName(), uuid, "3000", "1234" }));

    readWhile (
        receiver, slot, [&] { return writer.process.isRunning(); }, 30000);
    ASSERT_FALSE (writer.process.isRunning()) << "the writer did not finish";

    const auto output = writer.process.readAllProcessOutput();
    EXPECT_EQ (writer.process.getExitCode(), 0u);
    const auto written = stress::WriterResult::fromString (output);

    readOnce (receiver, slot);
    readOnce (receiver, slot);
    expectEverythingAccepted (written);
}

TEST_F (RegistryStressTest, writerAndReaderThreadsOnOneMappingDeliverEveryAcceptedEventOnceInOrder)
{
    // One client for both sides, so that a race detector sees both sides of every access.
    SharedRegistry client;
    const auto slot = client.registerSlot ("Stress", "57e55111157e55111157e55111157e55", false);
    ASSERT_GE (slot, 0);
    readOnce (client, slot);

    stress::WriterResult written;
    std::atomic<bool> writing { true };
    std::thread writer ([&] {
        written = stress::runWriter (client, slot, 2000, 77);
        writing = false;
    });

    readWhile (
        client, slot, [&] { return writing.load(); }, 30000);
    writer.join();

    readOnce (client, slot);
    readOnce (client, slot);
    expectEverythingAccepted (written);
}
