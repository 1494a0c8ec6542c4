#pragma once

#include <juce_core/juce_core.h>

/** Where the system keeps its files on this machine.

    Everything outside this layer asks here and never reads the environment or the home folder
    itself. The product folder has one spelling, "Melvanta", for every file the plug-ins share
    (settings, logs, cache, registry), so that the generator and the receivers always meet in the
    same folder.

    Tests redirect the data root, either in-process with setUserDataRootForTesting or, for a child
    process such as the headless host, with the environment variable MELVANTA_DATA_ROOT (read in
    this one place). The temporary folder follows TMPDIR.

    Any thread; every call computes the path anew and creates the folder when it is asked to.
*/
namespace platform
{
    /** The per-user application-data folder (~/.config here). Never empty, always absolute. */
    juce::File getUserDataRoot();

    /** The product folder "Melvanta" under the data root. Does not create it. */
    juce::File getProductFolder();

    /** The product folder, created with missing parents. Returns false when it cannot be created. */
    bool createProductFolder (juce::File& folderOut);

    /** A private folder of this user under the system temporary folder, mode 0700, created on
        demand. A folder of that name that belongs to somebody else or is open to others is never
        used: a fresh private folder is made beside it instead. */
    juce::File getPrivateTempFolder();

    /** Creates an empty file with an unpredictable name in the private temporary folder and
        returns it; a non-existent file when that fails. */
    juce::File createUniqueTempFile (const juce::String& prefix, const juce::String& suffix);

    /** Creates a new, empty folder with an unpredictable name (prefix + random characters) in
        the private temporary folder, mode 0700; a non-existent file when that fails. */
    juce::File createUniqueTempFolder (const juce::String& prefix);

    /** The user's desktop folder (JUCE's special location, which follows XDG_DESKTOP_DIR). */
    juce::File getDesktopFolder();

    /** Redirects the desktop folder for this process; an empty file undoes it. */
    void setDesktopFolderForTesting (const juce::File& folder);

    /** Creates the folder with missing parents; true when it exists afterwards (also when another
        thread or process created it at the same moment). */
    bool ensureFolderExists (const juce::File& folder);

    /** Redirects the data root for this process; an empty file undoes it. */
    void setUserDataRootForTesting (const juce::File& root);
}
