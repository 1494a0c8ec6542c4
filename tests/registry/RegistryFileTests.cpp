// receivers.dat as bytes: an independent reader (Python's struct, in a child process) parses what
// the clients wrote, and a file of the wrong size is mended in place, never replaced.
#include "RegistryFixture.h"

#include <sys/stat.h>

namespace
{
    /** Reads receivers.dat with its own reading of the layout and prints it as JSON: the header
        as "<ii", each slot as "<40s32sBB6xqqqii" at 8 + 4208 * i, then the records of each ring
        from readPos up to writePos. */
    const char* const independentReader = R"PY(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
SLOT = '<40s32sBB6xqqqii'
assert struct.calcsize('<ii') == 8 and struct.calcsize(SLOT) == 112
version, count = struct.unpack_from('<ii', data, 0)
slots = []
for i in range(5):
    base = 8 + 4208 * i
    uuid, name, active, reset, ws, rs, hb, wp, rp = struct.unpack_from(SLOT, data, base)
    ring = data[base + 112 : base + 112 + 4096]
    records, at = [], rp
    while at != wp and at + 6 <= 4096:
        pos, size = struct.unpack_from('<iH', ring, at)
        if pos == -1 and size == 0:
            at = 0
            continue
        records.append([pos, ring[at + 6 : at + 6 + size].hex().upper()])
        at += 6 + size
    slots.append({'uuid': uuid.split(b'\0')[0].decode('utf-8'), 'name': name.split(b'\0')[0].decode('utf-8'),
                  'active': active, 'resetRequest': reset, 'writeStamp': ws, 'readStamp': rs,
                  'heartbeatMs': hb, 'writePos': wp, 'readPos': rp, 'records': records})
print(json.dumps({'size': len(data), 'version': version, 'count': count, 'slots': slots}))
)PY";

    // Gives a void var when Python does not start or prints something other than JSON, for
    // instance because one of the script's asserts failed; the caller tests isObject(). The output
    // is read to its end before the wait, since a child whose pipe is full would not finish.
    juce::var parseWithPython (const juce::File& file)
    {
        juce::ChildProcess python;
        if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", independentReader, file.getFullPathName() }))
            return {};
        const auto output = python.readAllProcessOutput();
        python.waitForProcessToFinish (10000);
        return juce::JSON::parse (output);
    }

    // The inode number tells a file changed in place from a new one put under the same name. 0
    // stands for a failed stat, so check elsewhere that the file exists.
    ino_t inodeOf (const juce::File& file)
    {
        struct stat info
        {
        };
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }

    // An empty block also counts as all zero, so the size has to be checked along with it.
    bool isAllZero (const juce::MemoryBlock& bytes)
    {
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
}

class RegistryFileTest : public RegistryFixture
{
};

TEST_F (RegistryFileTest, anIndependentReaderParsesHeaderSlotsAndRecords)
{
    // Two clients, one in each role: what they write has to end up in the same file.
    SharedRegistry receivers, generator;
    ASSERT_EQ (receivers.registerSlot ("Bass", "0123456789abcdef0123456789abcdef", false), 0);
    ASSERT_EQ (receivers.registerSlot (juce::String::fromUTF8 ("Kl\xc3\xa4nge"), "fedcba9876543210fedcba9876543210", false), 1);
    ASSERT_TRUE (generator.WriteMidi (1, bufferOf ({ { 0, "903C64" }, { 480, "803C00" } }), 77));
    // Asks for a reset of slot 0 alone, so that the flag can be seen set in one slot and clear in
    // the other.
    generator.requestReset (0);

    const auto parsed = parseWithPython (registryFile());
    ASSERT_TRUE (parsed.isObject()) << "the Python reader printed nothing usable";

    // 8 bytes of header and five slots of 112 + 4096 bytes: 8 + 5 * 4208 = 21048.
    EXPECT_EQ ((int) parsed["size"], 21048);
    EXPECT_EQ ((int) parsed["count"], 2);
    EXPECT_EQ ((int) parsed["version"], receivers.getVersion());
    EXPECT_EQ ((int) parsed["version"], 2);

    const auto* slots = parsed["slots"].getArray();
    ASSERT_NE (slots, nullptr);
    ASSERT_EQ (slots->size(), 5);

    const auto& bass = (*slots)[0];
    EXPECT_EQ (bass["uuid"].toString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (bass["name"].toString(), "Bass");
    EXPECT_EQ ((int) bass["active"], 1);
    EXPECT_EQ ((int) bass["resetRequest"], 1);
    // The heartbeat is wall-clock time in milliseconds. The 10 s of tolerance cover the start of
    // the Python process between the registration and this line.
    EXPECT_NEAR ((double) (juce::int64) bass["heartbeatMs"], (double) juce::Time::currentTimeMillis(), 10000.0);

    const auto& keys = (*slots)[1];
    EXPECT_EQ (keys["name"].toString(), juce::String::fromUTF8 ("Kl\xc3\xa4nge"));
    EXPECT_EQ ((int) keys["resetRequest"], 0);
    EXPECT_EQ ((juce::int64) keys["writeStamp"], 77);
    // Nothing has read the ring yet, so the read position is still at the start and both records
    // are there to parse.
    EXPECT_EQ ((int) keys["readPos"], 0);
    // Each record is a 4-byte position, a 2-byte size and the message: 4 + 2 + 3 = 9 bytes, and
    // two of them end at 18.
    EXPECT_EQ ((int) keys["writePos"], 18);
    // Both sides go through the same JSON writer, so the spacing of the expected text does not
    // matter, while the order of the records and their positions does.
    EXPECT_EQ (juce::JSON::toString (keys["records"], true), juce::JSON::toString (juce::JSON::parse (R"([[0, "903C64"], [480, "803C00"]])"), true));

    // Slots 2 to 4 were not claimed by anyone, so they must still be blank.
    for (int i = 2; i < 5; ++i)
    {
        const auto& free = (*slots)[i];
        EXPECT_EQ (free["uuid"].toString(), "");
        EXPECT_EQ ((int) free["active"], 0);
        EXPECT_EQ ((juce::int64) free["heartbeatMs"], 0);
    }
}

TEST_F (RegistryFileTest, constructorBringsAFileOfTheWrongSizeToZeroBytesInPlace)
{
    // One byte short, one byte over, empty, far too small and far too large: the file has to be
    // both extended and cut down to reach 21048.
    for (const int wrongSize : { 21047, 21049, 0, 100, 65536 })
    {
        SCOPED_TRACE (wrongSize);
        ASSERT_TRUE (registryFile().deleteFile());

        // replaceWithData deletes the file when it is given no bytes, so the empty file has to be
        // created separately.
        if (wrongSize == 0)
        {
            ASSERT_TRUE (registryFile().create().wasOk());
        }
        else
        {
            juce::MemoryBlock junk ((size_t) wrongSize);
            // Filled with a byte other than 0, so old content that survives the change of size is
            // noticed below.
            junk.fillWith (0xab);
            ASSERT_TRUE (registryFile().replaceWithData (junk.getData(), junk.getSize()));
        }
        // Taken after the file was written, because replaceWithData puts a new file in place and
        // so changes the inode itself.
        const auto inode = inodeOf (registryFile());

        {
            SharedRegistry client;
            EXPECT_TRUE (client.isMapped());
            EXPECT_TRUE (client.getReceivers().isEmpty());
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (registryFile().loadFileAsData (after));
        EXPECT_EQ (after.getSize(), 21048u);
        EXPECT_TRUE (isAllZero (after));
        EXPECT_EQ (inodeOf (registryFile()), inode) << "the file was replaced, not mended";
    }

    // The log runs on through all five sizes, and one of them was 21049, so one line is expected.
    EXPECT_EQ (logLinesWith ("[SharedRegistry] INIT repaired registry file in place: size was 21049 bytes, now 21048 zero bytes").size(), 1);
}

TEST_F (RegistryFileTest, aMappingOfTheOldFileStaysPartOfTheRegistryAfterTheMend)
{
    // Another process mapped the file while it had its size; then the file grew by one byte.
    {
        // Building a client creates the file at its full size; the client is closed again so that
        // the mapping below stands for another process.
        SharedRegistry first;
    }
    juce::MemoryMappedFile earlier (registryFile(), juce::MemoryMappedFile::readWrite, false);
    ASSERT_NE (earlier.getData(), nullptr);
    {
        // A FileOutputStream on an existing file starts at its end, so the byte is added: 21048 +
        // 1 = 21049.
        juce::FileOutputStream grow (registryFile());
        ASSERT_TRUE (grow.openedOk());
        grow.writeByte (1);
    }
    ASSERT_EQ (registryFile().getSize(), 21049);

    SharedRegistry client;
    ASSERT_EQ (client.registerSlot ("Keys", "aaaa", false), 0);

    // The earlier mapping sees the registration: one registry, not two.
    auto& slot = registry::slotOf (static_cast<std::uint8_t*> (earlier.getData()), 0);
    // Read through the mapping made before the client existed. Had the client put a new file in
    // place, this mapping would still show the old one, with slot 0 empty.
    EXPECT_EQ (__atomic_load_n (&slot.active, __ATOMIC_ACQUIRE), 1);
    EXPECT_STREQ (slot.name, "Keys");
}

TEST_F (RegistryFileTest, clientStaysUnmappedWhenTheFileCannotBeMadeAndEveryOperationSaysSo)
{
    // A directory under the file's name cannot be opened as the registry, which makes the failure
    // certain without relying on file permissions.
    ASSERT_TRUE (registryFile().createDirectory());   // something that is not a regular file

    SharedRegistry client;
    EXPECT_FALSE (client.isMapped());
    EXPECT_TRUE (registryFile().isDirectory()) << "whatever is there is not deleted";
    EXPECT_EQ (logLinesWith ("[SharedRegistry] INIT failed: could not create registry file").size(), 1);

    juce::MidiBuffer buffer;
    // From here on each call has to return its own value for failure (false, -1, 0 or an empty
    // list) instead of touching memory that was not mapped.
    EXPECT_FALSE (client.WriteMidi (0, bufferOf ({ { 0, "903C64" } }), 1));
    EXPECT_FALSE (client.ReadMidi (0, buffer));
    EXPECT_EQ (client.registerSlot ("R", "id", false), -1);
    EXPECT_EQ (logLinesWith ("[SharedRegistry] REGISTER failed: shared data is null").size(), 1);
    EXPECT_FALSE (client.heartbeat (0, "id"));
    EXPECT_FALSE (client.unregisterSlot (0, ""));
    EXPECT_FALSE (client.setSlotName (0, "x"));
    EXPECT_FALSE (client.isOwnedBy (0, "id"));
    EXPECT_FALSE (client.takeResetRequest (0));
    EXPECT_EQ (client.findSlotByUuid ("id"), -1);
    EXPECT_EQ (client.countActiveSlots(), 0);
    EXPECT_TRUE (client.getReceivers().isEmpty());
    EXPECT_EQ (client.describeActiveSlots(), "data=null");
    EXPECT_TRUE (client.describe().contains ("mapped=no, version=n/a, count=n/a, activeSlots=[data=null]"));

    // Counted after the calls above, because registerSlot logs its failure; the three calls below
    // must add nothing to that.
    const auto linesBefore = logLines().size();
    client.cleanupGhostSlots();
    client.hardReset ("test");
    client.panic();
    EXPECT_EQ (logLines().size(), linesBefore) << "clean-up and hard reset of an unmapped client log nothing";
}
