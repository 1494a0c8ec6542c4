/*
 * Works out the folders the rest of the program writes to, asking again on each call and caching
 * nothing. The data root is the first usable of four: the test override, the environment variable,
 * JUCE's application-data folder and the private temporary folder. Temporary files and folders are
 * made inside that private folder, with mkstemps and mkdtemp choosing and creating the name in one
 * step. The two overrides are shared by all threads and are touched only under overrideMutex.
 */
#include "platform/ProductFolders.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        std::mutex overrideMutex;
        juce::File rootOverride;
        juce::File desktopOverride;

        juce::File absoluteOrEmpty (const juce::String& path)
        {
            if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
                return juce::File (path);
            return {};
        }

        juce::File systemTempBase()
        {
            // Relative values count as unset, so TMPDIR=tmp gives /tmp. The second getenv runs
            // only when the first found something, which keeps a null pointer out of fromUTF8.
            if (auto fromEnv = absoluteOrEmpty (juce::String::fromUTF8 (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : ""));
                fromEnv != juce::File())
                return fromEnv;
            return juce::File ("/tmp");
        }

        // A folder is ours when we own it, it is a real folder (not a link) and nobody else may enter it.
        bool isPrivateFolder (const juce::File& folder)
        {
            struct stat info
            {
            };
            if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
                return false;
            // The mask 077 covers every group and other bit: 0700 & 077 is 0 and passes, 0750 &
            // 077 is 050 and fails.
            return S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
        }

        bool makePrivateFolder (const juce::File& folder)
        {
            // An existing folder is not an error here, but it has to pass the same check as a new
            // one.
            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
                return false;
            return isPrivateFolder (folder);
        }
    }

    juce::File getUserDataRoot()
    {
        {
            std::lock_guard<std::mutex> guard (overrideMutex);
            if (rootOverride != juce::File())
                return rootOverride;
        }

        if (auto fromEnv = absoluteOrEmpty (juce::String::fromUTF8 (std::getenv ("MELVANTA_DATA_ROOT") != nullptr ? std::getenv ("MELVANTA_DATA_ROOT") : ""));
            fromEnv != juce::File())
            return fromEnv;

        auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        if (juce::File::isAbsolutePath (appData.getFullPathName()) && appData != juce::File ("/"))
            return appData;

        // No usable home: keep the data in the private temporary folder rather than a relative path.
        return getPrivateTempFolder();
    }

    juce::File getProductFolder()
    {
        return getUserDataRoot().getChildFile ("Melvanta");
    }

    bool createProductFolder (juce::File& folderOut)
    {
        folderOut = getProductFolder();
        return ensureFolderExists (folderOut);
    }

    juce::File getPrivateTempFolder()
    {
        auto base = systemTempBase();
        const auto name = "melvanta-" + juce::String ((int) ::getuid());
        auto folder = base.getChildFile (name);

        if (makePrivateFolder (folder))
            return folder;

        // Somebody else holds the usual name: make a fresh private folder with an unpredictable name.
        auto pattern = base.getChildFile (name + "-XXXXXX").getFullPathName().toStdString();
        // mkdtemp writes the chosen name into `pattern`, so it needs a writable string, which is
        // read back afterwards.
        if (::mkdtemp (pattern.data()) != nullptr)
            return juce::File (juce::String (pattern));

        return folder;
    }

    juce::File createUniqueTempFile (const juce::String& prefix, const juce::String& suffix)
    {
        auto folder = getPrivateTempFolder();
        auto pattern = folder.getChildFile (prefix + "XXXXXXXXXXXX" + suffix).getFullPathName().toStdString();
        // mkstemps wants the suffix length in bytes, not characters: ".é" counts as 3.
        const int fd = ::mkstemps (pattern.data(), (int) suffix.getNumBytesAsUTF8());
        if (fd < 0)
            return folder.getChildFile (prefix + "unavailable" + suffix);
        ::close (fd);
        // The file stays on disk, empty, so the name remains taken until the caller uses it.
        return juce::File (juce::String (pattern));
    }

    juce::File createUniqueTempFolder (const juce::String& prefix)
    {
        auto pattern = getPrivateTempFolder().getChildFile (prefix + "XXXXXXXXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return {};
        return juce::File (juce::String (pattern));
    }

    juce::File getDesktopFolder()
    {
        {
            std::lock_guard<std::mutex> guard (overrideMutex);
            if (desktopOverride != juce::File())
                return desktopOverride;
        }
        return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    }

    void setDesktopFolderForTesting (const juce::File& folder)
    {
        std::lock_guard<std::mutex> guard (overrideMutex);
        desktopOverride = folder;
    }

    bool ensureFolderExists (const juce::File& folder)
    {
        if (folder.getFullPathName().isEmpty())
            return false;
        folder.createDirectory();
        return folder.isDirectory();
    }

    void setUserDataRootForTesting (const juce::File& root)
    {
        std::lock_guard<std::mutex> guard (overrideMutex);
        rootOverride = root;
    }
}
