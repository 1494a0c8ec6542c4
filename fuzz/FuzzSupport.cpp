#include "FuzzSupport.h"

#include "platform/ProductFolders.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace fuzzsupport
{
    namespace
    {
        juce::File dataRoot;
    }

    void initialise()
    {
        // Never destroyed: the targets keep their processors in statics that outlive any exit-time
        // destructor order, so JUCE stays up until the process ends.
        static juce::ScopedJuceInitialiser_GUI* juce = nullptr;
        if (juce != nullptr)
            return;

        juce = new juce::ScopedJuceInitialiser_GUI();
        dataRoot = platform::getPrivateTempFolder().getChildFile ("fuzz-" + juce::String ((int) getpid()));
        dataRoot.deleteRecursively();
        dataRoot.createDirectory();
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
