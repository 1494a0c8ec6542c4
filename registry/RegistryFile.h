#pragma once

#include <juce_core/juce_core.h>

/** Gets receivers.dat ready to be mapped: a regular file of exactly 21048 bytes.

    A missing file is created with 21048 zero bytes. A file of any other size is brought to 21048
    zero bytes in place, never deleted and created anew: a process that has the old file mapped
    would keep the old inode and the registry would split in two. The zeros are written before the
    file is cut to size, so it is never shorter than anybody's mapping of it.

    Call only while holding the registry lock. Message thread (it does file I/O).
*/
class RegistryFile
{
public:
    enum class Outcome
    {
        unchanged,    // already a regular file of the right size
        created,      // there was no file
        repaired,     // it had another size and now holds zero bytes
        cannotOpen,   // not a regular file, or it could not be opened or created
        cannotWrite   // the zeros could not be written
    };

    struct Result
    {
        Outcome outcome = Outcome::cannotOpen;
        juce::int64 previousSizeBytes = 0;
        juce::String error;   // the system's text on failure
    };

    static Result prepare (const juce::File& file);
};
