/*
 * Reads whole files, swaps a file's content in one step and appends to files, straight on POSIX
 * descriptors. Both writing calls send their bytes through writeAll, which loops over
 * limitedWrite, the one place that calls write(2) and where the test limit applies. That limit is
 * the only state kept between calls: one atomic counter shared by all threads of the process.
 * Failures are told apart by errno, so it has to be read before another system call can change it.
 */
#include "platform/FileIO.h"

#include "platform/ProductFolders.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        std::atomic<juce::int64> writeLimit { -1 };   // bytes still writable; negative: no limit

        /** write(2), or as much of it as the test limit leaves room for. */
        ssize_t limitedWrite (int fd, const char* data, size_t numBytes)
        {
            // The bytes are reserved before they are written, so threads writing at the same time
            // cannot together pass the limit. With 10 left and 16 asked, 10 are written and the
            // counter drops to 0; the next call then fails with ENOSPC. A negative limit skips the
            // loop.
            auto room = writeLimit.load();
            while (room >= 0)
            {
                if (room == 0)
                {
                    errno = ENOSPC;
                    return -1;
                }
                const auto take = (juce::int64) juce::jmin ((size_t) room, numBytes);
                // When the exchange fails, it loads the current value into `room`, so the next
                // round decides on fresh numbers.
                if (writeLimit.compare_exchange_weak (room, room - take))
                {
                    numBytes = (size_t) take;
                    break;
                }
            }
            return ::write (fd, data, numBytes);
        }

        // A single write may take only part of the buffer, so the rest is offered again until
        // nothing is left. False can therefore come after some bytes have already landed in the
        // file.
        bool writeAll (int fd, const char* data, size_t numBytes)
        {
            while (numBytes > 0)
            {
                const auto written = limitedWrite (fd, data, numBytes);
                if (written < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                data += written;
                numBytes -= (size_t) written;
            }
            return true;
        }

        juce::String errorText (const char* what)
        {
            return juce::String (what) + ": " + juce::String (std::strerror (errno));
        }
    }

    ReadStatus readWholeFile (const juce::File& file, juce::MemoryBlock& contents)
    {
        contents.reset();
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return ReadStatus::missing;

        struct stat info
        {
        };
        if (::stat (path.toRawUTF8(), &info) != 0)
            return errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::failed;
        // Checked before opening, because opening a named pipe for reading would block until a
        // writer turns up.
        if (! S_ISREG (info.st_mode))
            return ReadStatus::notAFile;

        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return ReadStatus::failed;

        juce::MemoryOutputStream out;
        char buffer[16384];
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                ::close (fd);
                return ReadStatus::failed;
            }
            if (got == 0)
                break;
            out.write (buffer, (size_t) got);
        }
        ::close (fd);
        contents = out.getMemoryBlock();
        return ReadStatus::ok;
    }

    bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* error)
    {
        auto fail = [error] (const juce::String& why) {
            if (error != nullptr)
                *error = why;
            return false;
        };

        const auto folder = target.getParentDirectory();
        if (! ensureFolderExists (folder))
            return fail ("cannot create folder " + folder.getFullPathName());

        // In the same folder as the target, hence on the same file system, which rename needs to
        // replace a file in one step.
        auto pattern = folder.getChildFile ("." + target.getFileName() + ".tmp-XXXXXX").getFullPathName().toStdString();
        const int fd = ::mkstemp (pattern.data());
        if (fd < 0)
            return fail (errorText ("cannot create temporary file"));

        const juce::String tempPath (pattern);
        const bool written = writeAll (fd, static_cast<const char*> (data), numBytes);
        const bool synced = written && ::fsync (fd) == 0;
        // Closed in a statement of its own, so the descriptor is released even when writing or
        // flushing failed.
        const bool closed = ::close (fd) == 0;

        if (! (written && synced && closed))
        {
            const auto why = errorText ("cannot write temporary file");
            ::unlink (tempPath.toRawUTF8());
            return fail (why);
        }

        // mkstemp makes the file 0600; a replaced file keeps the permissions it had.
        struct stat old
        {
        };
        // Set on the temporary file before the rename, so the target never shows up with the
        // narrower mode.
        if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0)
            ::chmod (tempPath.toRawUTF8(), old.st_mode & 07777);

        if (::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto why = errorText ("cannot replace file");
            ::unlink (tempPath.toRawUTF8());
            return fail (why);
        }
        return true;
    }

    void setWriteLimitForTesting (juce::int64 numBytes) noexcept
    {
        writeLimit.store (numBytes < 0 ? -1 : numBytes);
    }

    bool appendToFile (const juce::File& file, const void* data, size_t numBytes)
    {
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return false;

        auto openForAppend = [&path] { return ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600); };

        int fd = openForAppend();
        // O_CREAT makes the file but not its folders; ENOENT therefore points to a missing folder,
        // which is created before one second try.
        if (fd < 0 && errno == ENOENT)
        {
            // Another writer may create the folder at the same moment; only its existence matters.
            file.getParentDirectory().createDirectory();
            fd = openForAppend();
        }
        if (fd < 0)
            return false;

        const bool ok = writeAll (fd, static_cast<const char*> (data), numBytes);
        ::close (fd);
        return ok;
    }
}
