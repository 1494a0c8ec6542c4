#pragma once

#include <juce_core/juce_core.h>

/** File operations whose guarantees JUCE's streams do not give.

    Any thread; each call opens and closes its own descriptor and keeps no state.
*/
namespace platform
{
    enum class ReadStatus
    {
        ok,
        missing,    // no such file
        notAFile,   // a folder or something else that is not a regular file
        failed      // it exists, but reading it failed (permissions, I/O): it may pass
    };

    /** Reads a whole regular file. On anything but ok, `contents` is left empty. */
    ReadStatus readWholeFile (const juce::File& file, juce::MemoryBlock& contents);

    /** Replaces `target` with the given bytes, or leaves it exactly as it was.

        The bytes go to a hidden temporary file beside the target, which replaces it by rename only
        once every byte has been written and flushed to disk. Returns false (and says why in
        `error`) when anything failed; the temporary file is removed in every case. */
    bool replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes,
                                juce::String* error = nullptr);

    /** Appends the bytes to the file with one write on a descriptor opened in append mode, so that
        lines from other processes land before or after them, never inside. Creates the file
        (mode 0600) and its folders when needed. Returns false when nothing could be written. */
    bool appendToFile (const juce::File& file, const void* data, size_t numBytes);

    /** For tests of a full disk: from now on only `numBytes` more bytes can be written by the two
        calls above; the write that crosses the limit writes what fits and then fails with ENOSPC,
        as a disk that fills up part-way through a write does. A negative value lifts the limit.
        Any thread. */
    void setWriteLimitForTesting (juce::int64 numBytes) noexcept;
}
