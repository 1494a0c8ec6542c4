/*
 * Brings the registry file to the exact size the mapping needs, working on one open descriptor
 * throughout so that the inode stays the same. prepare opens or creates the file, checks its type
 * and size, and calls writeZeros only when the size is off. The outcome is derived from the size
 * seen before any write.
 */
#include "registry/RegistryFile.h"

#include "registry/RegistryLayout.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String systemError() { return juce::String (std::strerror (errno)); }

    bool writeZeros (int fd)
    {
        const char zeros[registry::fileBytes] = {};
        size_t done = 0;

        while (done < sizeof (zeros))
        {
            // pwrite may take fewer bytes than asked, so the loop resumes at done, and an
            // interrupted call is repeated.
            const auto written = ::pwrite (fd, zeros + done, sizeof (zeros) - done, (off_t) done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += (size_t) written;
        }

        return ::ftruncate (fd, registry::fileBytes) == 0;
    }
}

RegistryFile::Result RegistryFile::prepare (const juce::File& file)
{
    Result result;
    const auto path = file.getFullPathName();

    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        result.error = systemError();
        return result;
    }

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        result.error = "not a regular file";
        ::close (fd);
        return result;
    }

    result.previousSizeBytes = (juce::int64) info.st_size;

    if (info.st_size == registry::fileBytes)
    {
        result.outcome = Outcome::unchanged;
    }
    else if (writeZeros (fd))
    {
        // O_CREAT leaves a new file at size 0, so an existing empty file counts as created too.
        result.outcome = info.st_size == 0 ? Outcome::created : Outcome::repaired;
    }
    else
    {
        result.outcome = Outcome::cannotWrite;
        result.error = systemError();
    }

    ::close (fd);
    return result;
}
