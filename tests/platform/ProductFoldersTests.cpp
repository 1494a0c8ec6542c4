/*
 * Checks where the product puts its data and temporary files and with which permissions. The tests
 * steer the code through MELVANTA_DATA_ROOT and TMPDIR, set by ScopedEnv for one scope, and read
 * the permission bits through modeOf. The data root for testing is shared by the whole process, so
 * a test that clears it has to set it again.
 */
#include "platform/ProductFolders.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
    // Sets an environment variable for the life of the object.
    struct ScopedEnv
    {
        ScopedEnv (const char* n, const juce::String& value) : name (n)
        {
            // hadValue tells a variable that was set but empty from one that was not set, so the
            // destructor knows whether to restore or to remove it.
            if (auto* old = std::getenv (n))
                previous = juce::String (old), hadValue = true;
            ::setenv (n, value.toRawUTF8(), 1);
        }
        ~ScopedEnv()
        {
            if (hadValue)
                ::setenv (name, previous.toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }
        // Kept as a plain pointer for the destructor, so the name must outlive the object; the
        // tests pass literals.
        const char* name;
        juce::String previous;
        bool hadValue = false;
    };

    // lstat describes a symbolic link itself and not its target. The mask 07777 keeps the set-id
    // and sticky bits, so a comparison with 0700 fails if one of them is set.
    mode_t modeOf (const juce::File& f)
    {
        struct stat info
        {
        };
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }
}

TEST (ProductFolders, productFolderHasOneSpellingUnderTheRedirectedRoot)
{
    ScopedDataRoot root;
    EXPECT_EQ (platform::getProductFolder(), root.getRoot().getChildFile ("Melvanta"));

    juce::File created;
    ASSERT_TRUE (platform::createProductFolder (created));
    EXPECT_TRUE (created.isDirectory());
    EXPECT_EQ (created.getFileName(), "Melvanta");
}

TEST (ProductFolders, environmentRedirectsTheRootButOnlyToAnAbsolutePath)
{
    ScratchFolder scratch;
    // With the root for testing cleared, the environment variable gets to decide.
    platform::setUserDataRootForTesting ({});

    {
        ScopedEnv env ("MELVANTA_DATA_ROOT", scratch.get().getFullPathName());
        EXPECT_EQ (platform::getUserDataRoot(), scratch.get());
    }
    {
        ScopedEnv env ("MELVANTA_DATA_ROOT", "relative/path");
        // Which root replaces the relative path depends on the machine, so the test checks its
        // form and not its value.
        EXPECT_TRUE (juce::File::isAbsolutePath (platform::getUserDataRoot().getFullPathName()));
        EXPECT_NE (platform::getUserDataRoot().getFullPathName(), "relative/path");
    }

    // Without this, tests that run later in the process would work on the machine's own data root.
    platform::setUserDataRootForTesting (getTestRunRoot().getChildFile ("default-data-root"));
}

TEST (ProductFolders, privateTempFolderIsOnlyOurs)
{
    ScratchFolder scratch;
    ScopedEnv env ("TMPDIR", scratch.get().getFullPathName());

    const auto folder = platform::getPrivateTempFolder();
    EXPECT_EQ (folder.getParentDirectory(), scratch.get());
    EXPECT_EQ (modeOf (folder), 0700u);

    // A folder of the usual name that others may enter is never used.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    // The usual path now exists with mode 0777. The second call has to pass it over and come back
    // with another folder under the same TMPDIR, again with 0700.
    const auto replacement = platform::getPrivateTempFolder();
    EXPECT_NE (replacement, folder);
    EXPECT_EQ (modeOf (replacement), 0700u);
    EXPECT_EQ (replacement.getParentDirectory(), scratch.get());
}

TEST (ProductFolders, uniqueTempFilesAreDistinctAndPrivate)
{
    ScratchFolder scratch;
    ScopedEnv env ("TMPDIR", scratch.get().getFullPathName());

    // Prefix and suffix are the same in both calls, so the part between them has to make the names
    // differ. Both files must exist on return.
    const auto a = platform::createUniqueTempFile ("input_", ".mid");
    const auto b = platform::createUniqueTempFile ("input_", ".mid");
    ASSERT_TRUE (a.existsAsFile());
    ASSERT_TRUE (b.existsAsFile());
    EXPECT_NE (a, b);
    EXPECT_TRUE (a.getFileName().startsWith ("input_"));
    EXPECT_TRUE (a.getFileName().endsWith (".mid"));
    // Asking again must give the folder the files are in, so a private folder that is already
    // there is used again.
    EXPECT_EQ (a.getParentDirectory(), platform::getPrivateTempFolder());
    EXPECT_EQ (modeOf (a), 0600u);
}
