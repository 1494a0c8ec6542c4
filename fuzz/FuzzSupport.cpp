#include "FuzzSupport.h"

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
            if (const juce::File shm ("/dev/shm"); shm.isDirectory())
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
    }

    void initialise()
    {
        // Never destroyed: the targets keep their processors in statics that outlive any exit-time
        // destructor order, so JUCE stays up until the process ends.
        static juce::ScopedJuceInitialiser_GUI* juce = nullptr;
        if (juce != nullptr)
            return;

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
