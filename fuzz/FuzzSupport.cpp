#include "FuzzSupport.h"

#include "core/PluginLogger.h"
#include "platform/ProductFolders.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

namespace fuzzsupport
{
    namespace
    {
        juce::File dataRoot;

        /** A private folder of this process. Several targets write a file or two for every input:
            in memory (a tmpfs) where the machine has one, which makes them several times faster. */
        juce::File makeDataRoot()
        {
            // A container's /dev/shm may hold only a few megabytes: too little for a long run.
            if (const juce::File shm ("/dev/shm"); shm.isDirectory() && shm.getBytesFreeOnVolume() > 512 * 1024 * 1024)
            {
                auto pattern = shm.getChildFile ("melvanta-fuzz-XXXXXX").getFullPathName().toStdString();
                if (::mkdtemp (pattern.data()) != nullptr)   // mode 0700
                    return juce::File (juce::String (pattern));
            }

            auto folder = platform::getPrivateTempFolder().getChildFile ("fuzz-" + juce::String ((int) getpid()));
            folder.deleteRecursively();
            folder.createDirectory();
            return folder;
        }

        void removeDataRoot()
        {
            dataRoot.deleteRecursively();
        }

        /** The log grows by a line or two for many inputs, and a long run never reopens it (which
            is where its size is kept in bounds): emptied now and then, so that a long run in
            memory stays small. Lines are appended, so the writer goes on at the new end. */
        void keepLogSmall()
        {
            static int calls = 0;
            if (++calls % 4096 != 0)
                return;

            const auto log = getLogFile();
            if (log.getSize() > 4 * 1024 * 1024)
                ::truncate (log.getFullPathName().toRawUTF8(), 0);
        }
    }

    void initialise()
    {
        // Never destroyed: the targets keep their processors in statics that outlive any exit-time
        // destructor order, so JUCE stays up until the process ends.
        static juce::ScopedJuceInitialiser_GUI* juce = nullptr;
        if (juce != nullptr)
        {
            keepLogSmall();
            return;
        }

        juce = new juce::ScopedJuceInitialiser_GUI();
        dataRoot = makeDataRoot();
        std::atexit (removeDataRoot);   // a run that ends normally leaves nothing behind
        platform::setUserDataRootForTesting (dataRoot);
        getScratchFolder().createDirectory();
    }

    juce::File getScratchFolder()
    {
        return dataRoot.getChildFile ("scratch");
    }

    juce::String asText (const std::uint8_t* data, std::size_t size)
    {
        // As a stream or a file is read: UTF-8 when it is valid, else the bytes as Windows-1252.
        return juce::String::createStringFromData (data, (int) size);
    }

    bool writeInput (const juce::File& file, const std::uint8_t* data, std::size_t size)
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;
        out.setPosition (0);
        out.truncate();
        return out.write (data, size) && (out.flush(), out.getStatus().wasOk());
    }
}
