/*
 * Checks the diagnostic archive from the outside: the tests click the button of the general
 * settings tab, or call DiagnosticArchive directly, and then look at what is on disk. The finished
 * zip is unpacked by Python rather than by the code under test, so an archive only its own writer
 * could read would fail. The fixture moves TMPDIR to a folder per process before each test and
 * puts it back afterwards, which is what lets the tests expect exact counts of staging folders.
 * Dialog answers are set before a click, because the whole run ends inside onClick and its alerts
 * are checked on the next line.
 */
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/DiagnosticArchive.h"
#include "ui/settings/GeneralTabContent.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
    /** What Python's zipfile reads in the archive: one line per entry, "name|compression|size",
        then the report's lines and the archived config.json, for the test to look through. */
    juce::var readWithPython (const juce::File& zip)
    {
        // testzip reads every entry against its checksum and gives None when all match, so "ok"
        // covers the packed data as well as the directory. Decoding with "replace" keeps a stray
        // byte in a log from ending the script.
        const juce::String script (R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    entries = [{"name": i.filename, "deflated": i.compress_type == zipfile.ZIP_DEFLATED,
                "size": i.file_size, "date": list(i.date_time)} for i in z.infolist()]
    texts = {i.filename: z.read(i.filename).decode("utf-8", "replace") for i in z.infolist()}
print(json.dumps({"ok": bad is None, "entries": entries, "texts": texts}))
)PY");
        juce::ChildProcess python;
        // The arguments go as an array, so the script and the path need no shell quoting. If
        // Python does not start, the empty var makes read["ok"] false and the caller's assertion
        // fails.
        if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, zip.getFullPathName() }))
            return {};
        // The output is drained before the wait: a child that fills its pipe would block while
        // this side waited for its exit. A Python traceback is not JSON, so it also ends as an
        // empty var.
        const auto out = python.readAllProcessOutput();
        python.waitForProcessToFinish (20000);
        return juce::JSON::parse (out);
    }

    juce::StringArray entryNames (const juce::var& read)
    {
        juce::StringArray names;
        if (auto* entries = read["entries"].getArray())
            for (const auto& e : *entries)
                names.add (e["name"].toString());
        // The sort is case-sensitive, so callers list capitals first: "Melvanta.log" comes before
        // "Melvanta_Diagnostic.txt" because '.' sorts below '_', and "config.json" comes last.
        names.sort (false);
        return names;
    }

    // Looks only at the direct children of the folder, so a staging folder nested deeper is not
    // counted.
    int countStagingFolders (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findDirectories, false, "Melvanta_Diag_*").size();
    }
}

class DiagnosticArchiveTest : public SettingsTest
{
protected:
    // The private temporary folder is shared by every test process of the user; these tests count
    // the staging folders in it, so each process gets a temporary base of its own.
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The value is copied into a string, since the pointer from getenv may not survive the
        // setenv below. An unset variable leaves the optional empty, and TearDown then unsets it
        // again instead of setting it to "".
        if (const auto* previous = std::getenv ("TMPDIR"))
            previousTmpDir = previous;
        tmpBase = juce::File ("/tmp").getChildFile ("melvanta-archive-tests-" + juce::String ((int) getpid()));
        tmpBase.createDirectory();
        ::setenv ("TMPDIR", tmpBase.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        if (previousTmpDir.has_value())
            ::setenv ("TMPDIR", previousTmpDir->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
        tmpBase.deleteRecursively();
        SettingsTest::TearDown();
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. With no zip found it
    // returns an empty File, so the caller's checks of name and content fail too.
    juce::File onlyArchive() const
    {
        const auto zips = downloads().findChildFiles (juce::File::findFiles, false, "Melvanta_Diagnostic_*.zip");
        EXPECT_EQ (zips.size(), 1);
        return zips.isEmpty() ? juce::File() : zips[0];
    }

    std::optional<std::string> previousTmpDir;
    juce::File tmpBase;
};

TEST_F (DiagnosticArchiveTest, archive_readBackWithZipfileHoldsItsEntriesDeflatedAndNoKeyAnywhere)
{
    // An older file: a key left in an entry and in the legacy object, because no keyring took them.
    writeConfig (R"({"ui": {"defaultProviderId": "abc"},
                     "apiKeys": {"openai": "sk-LEGACY-SECRET-1234"},
                     "llmProviders": [{"id": "abc", "name": "Mine", "type": "openai-compatible",
                                       "endpoint": "http://127.0.0.1:9/v1/chat/completions", "model": "m",
                                       "apiKey": "sk-ENTRY-SECRET-5678", "enabled": true}]})");
    // No keyring takes the keys, so they stay in the file.
    platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore> (true));
    PluginLogger::getInstance().info ("a line of the product log");
    SettingsManager::getInstance().save();
    // These two assertions keep the later search for secrets honest: without a log or without the
    // key in the saved file, an archive free of keys would prove nothing.
    ASSERT_TRUE (logFile().existsAsFile());
    ASSERT_TRUE (configFile().loadFileAsString().contains ("sk-LEGACY-SECRET-1234"));

    // A host log of 47 hours, one of 49 hours and one too big: only the first is taken.
    const auto ableton = dataRoot->getRoot().getChildFile ("Ableton");
    // One reading of the clock serves all three ages, so the files at 47 and 49 hours stay exactly
    // two hours apart.
    const auto now = juce::Time::currentTimeMillis();
    struct HostLog
    {
        const char* folder;
        juce::int64 ageHours;
        juce::int64 bytes;
    };
    for (const auto& h : { HostLog { "Live 11/Preferences", 47, 100 }, HostLog { "Live 10/Preferences", 49, 100 },
                           HostLog { "Live 9/Preferences", 1, DiagnosticArchive::hostLogMaxBytes } })
    {
        auto file = ableton.getChildFile (h.folder).getChildFile ("Log.txt");
        file.getParentDirectory().createDirectory();
        // For 100 bytes the text is 92 times "x", 7 characters of the folder name and a line feed.
        // The name at the end, such as "Live 11", later tells which log was archived, as the entry
        // name does not say.
        file.replaceWithText (juce::String::repeatedString ("x", (int) h.bytes - 8) + juce::String (h.folder).substring (0, 7) + "\n");
        // Must follow the write, which would set the time to the present again. The product is 64
        // bits wide: 47 hours are 169,200,000 ms.
        file.setLastModificationTime (juce::Time (now - h.ageHours * 3600 * 1000));
    }

    dialogs.confirmAnswer = true;
    GeneralTabContent tab;
    tab.getDiagnosticButton().onClick();
    // ASSERT rather than EXPECT wherever the next line indexes the vector, as a failed EXPECT
    // would go on to read past its end.
    ASSERT_EQ (dialogs.confirmations.size(), 1u);
    EXPECT_EQ (dialogs.confirmations[0], "Generate Diagnostic Log");
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Done");
    EXPECT_EQ (dialogs.alerts[0].icon, juce::MessageBoxIconType::InfoIcon);

    const auto zip = onlyArchive();
    EXPECT_EQ (dialogs.alerts[0].message, "Saved to:\n" + zip.getFullPathName());
    // "?\?-" keeps the wildcard from reading as a trigraph.
    EXPECT_TRUE (zip.getFileName().matchesWildcard ("Melvanta_Diagnostic_20?\?-?\?-??_?\?-?\?-??.zip", false)) << zip.getFileName();

    const auto read = readWithPython (zip);
    // When "ok" is true the script ran to its end and printed "entries" too, so the getArray()
    // pointers dereferenced below are not null.
    ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
    EXPECT_EQ (entryNames (read), juce::StringArray ({ "Ableton_Log.txt", "Melvanta.log", "Melvanta_Diagnostic.txt", "config.json" }));
    for (const auto& e : *read["entries"].getArray())
        EXPECT_TRUE ((bool) e["deflated"]) << e["name"].toString();

    const auto texts = read["texts"];
    EXPECT_TRUE (texts["Ableton_Log.txt"].toString().contains ("Live 11"));
    EXPECT_FALSE (texts["Ableton_Log.txt"].toString().contains ("Live 10"));
    EXPECT_TRUE (texts["Melvanta.log"].toString().contains ("a line of the product log"));

    // Splitting at "\n" leaves the "\r" on each line, which is why some checks compare with it and
    // others trim it. Seven lines that all end in "\n" give eight tokens, the last one empty.
    const auto report = juce::StringArray::fromTokens (texts["Melvanta_Diagnostic.txt"].toString(), "\n", "");
    // An index beyond the end of a StringArray reads as an empty string, so without this size
    // check the test of report[7] would pass on a report lacking its last line end.
    ASSERT_GE (report.size(), 8);
    EXPECT_EQ (report[0], "Melvanta Diagnostic Report\r");
    // "Generated: 8 Dec 2026 1:07:20pm" fits as "8", "Dec", "2026", "1", "07", then "20p" for the
    // three question marks before the "m".
    EXPECT_TRUE (report[1].trimEnd().matchesWildcard ("Generated: * ??? 20?? *:??:???m", false)) << report[1];
    EXPECT_EQ (report[2], "\r");
    EXPECT_TRUE (report[3].startsWith ("OS: Linux")) << report[3];
    EXPECT_TRUE (report[4].startsWith ("CPU: ") && report[4].trimEnd().endsWith (" cores)")) << report[4];
    EXPECT_TRUE (report[5].trimEnd().matchesWildcard ("RAM: * GB", false)) << report[5];
    EXPECT_TRUE (report[6].startsWith ("JUCE: JUCE v")) << report[6];
    EXPECT_EQ (report[7], "") << "every line ends in CR LF, the last one too";

    const auto config = juce::JSON::parse (texts["config.json"].toString());
    EXPECT_EQ (config["ui"]["defaultProviderId"].toString(), "abc");
    // The properties must be gone, not just emptied, while the setting checked above shows that
    // the rest of the file came through.
    EXPECT_FALSE (config.getDynamicObject()->hasProperty ("apiKeys"));
    EXPECT_FALSE (config["llmProviders"][0].getDynamicObject()->hasProperty ("apiKey"));
    // Both test keys contain "SECRET" and start with "sk-", so either fragment betrays a whole or
    // a cut key. The search runs on the unpacked text, since deflated bytes would hide it.
    for (const auto& e : *read["entries"].getArray())
        for (auto* secret : { "SECRET", "sk-" })
            EXPECT_FALSE (texts[juce::Identifier (e["name"].toString())].toString().contains (secret)) << e["name"].toString();

    // Replaces the store that takes no keys, so that it does not stay installed past this point.
    platform::setCredentialStoreForTesting (std::make_shared<platform::InMemoryCredentialStore>());

    // The staging folder was private, and it is gone.
    EXPECT_EQ (countStagingFolders (platform::getPrivateTempFolder()), 0);
    EXPECT_EQ (countStagingFolders (juce::File::getSpecialLocation (juce::File::tempDirectory)), 0);
}

TEST_F (DiagnosticArchiveTest, stagingFolder_isFreshRandomAndPrivateEachTime)
{
    const auto a = platform::createUniqueTempFolder ("Melvanta_Diag_");
    const auto b = platform::createUniqueTempFolder ("Melvanta_Diag_");
    ASSERT_TRUE (a.isDirectory());
    ASSERT_TRUE (b.isDirectory());
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), platform::getPrivateTempFolder());
    // The prefix has 14 characters, so the whole name has 26.
    EXPECT_EQ (a.getFileName().length(), juce::String ("Melvanta_Diag_").length() + 12);
    // The set holds the prefix's own letters and the digits, so a name made of the prefix and a
    // number would pass containsOnly. At least one other character has to be in the random part.
    EXPECT_FALSE (a.getFileName().containsOnly ("Melvanta_Diag_0123456789")) << "not the time: unpredictable";

    // A symbolic link planted under the old, predictable name is never written through.
    const auto now = juce::Time::currentTimeMillis();
    const auto victim = home.getChildFile ("victim");
    victim.createDirectory();
    // Built from the same millisecond value that is handed to create() below, so a staging folder
    // named after the time would land exactly on this link.
    const auto planted = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Melvanta_Diag_" + juce::String (now));
    planted.deleteFile();
    ASSERT_TRUE (victim.createSymbolicLink (planted, true));
    SettingsManager::getInstance().save();
    const auto outcome = DiagnosticArchive::create (now);
    planted.deleteFile();
    EXPECT_TRUE (outcome.ok);
    // Anything written through the link would have appeared in the victim folder. Success of
    // create() alone would not show that.
    EXPECT_EQ (victim.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    a.deleteRecursively();
    b.deleteRecursively();
}

TEST_F (DiagnosticArchiveTest, cancelCreatesNothingAndAMissingDownloadsFolderIsAnError)
{
    GeneralTabContent tab;
    dialogs.confirmAnswer = false;
    tab.getDiagnosticButton().onClick();
    EXPECT_EQ (dialogs.confirmations.size(), 1u);
    EXPECT_TRUE (dialogs.alerts.empty());
    EXPECT_EQ (downloads().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (countStagingFolders (platform::getPrivateTempFolder()), 0);

    // The same tab is used again, now with a yes but nowhere to save. The cancelled run raised no
    // alert, so the one expected below belongs to this run.
    downloads().deleteRecursively();
    dialogs.confirmAnswer = true;
    tab.getDiagnosticButton().onClick();
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Error");
    EXPECT_EQ (dialogs.alerts[0].message, "Failed to create diagnostic log.");
    EXPECT_EQ (dialogs.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_FALSE (downloads().exists()) << "the folder is not created";
    EXPECT_EQ (countStagingFolders (platform::getPrivateTempFolder()), 0);
}

TEST_F (DiagnosticArchiveTest, reportPieces_ramAndFilteredSettings)
{
    struct Case
    {
        juce::int64 bytes;
        juce::int64 gigabytes;
    };
    // The size is cut down, not rounded: 15.9 GB gives 15 and a single megabyte gives 0. The LL
    // suffix matters, as 16 << 30 does not fit in an int.
    for (const auto& c : { Case { 16LL << 30, 16 }, Case { (juce::int64) (15.9 * (1LL << 30)), 15 }, Case { 1LL << 20, 0 } })
        EXPECT_EQ (DiagnosticArchive::wholeGigabytes (c.bytes), c.gigabytes);

    // Months count from 0 in juce::Time, so 11 is December. Hour 13 becomes 1pm and hour 0 becomes
    // 12am; the hour has no leading zero, but minutes and seconds do.
    const auto report = DiagnosticArchive::makeReport (juce::Time (2026, 11, 8, 13, 7, 20));
    EXPECT_TRUE (report.contains ("\r\nGenerated: 8 Dec 2026 1:07:20pm\r\n")) << report;
    EXPECT_TRUE (DiagnosticArchive::makeReport (juce::Time (2026, 0, 1, 0, 5, 9)).contains ("Generated: 1 Jan 2026 12:05:09am"));

    // Text whose root is not a JSON object, valid or not, filters to an empty string.
    EXPECT_EQ (DiagnosticArchive::filterSettings ("[1,2]"), "");
    EXPECT_EQ (DiagnosticArchive::filterSettings ("not json"), "");
    const auto kept = juce::JSON::parse (DiagnosticArchive::filterSettings (R"({"a": 1, "llmProviders": [{"id": "x", "apiKey": "k"}, 5]})"));
    EXPECT_EQ ((int) kept["a"], 1);
    EXPECT_EQ (kept["llmProviders"][0]["id"].toString(), "x");
    // An element that is not an object is carried over as it is and keeps its place in the list.
    EXPECT_EQ ((int) kept["llmProviders"][1], 5);
}
