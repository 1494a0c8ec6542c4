/*
 * Collects support data in a temporary staging folder and zips that folder's files into the target
 * folder. create runs the whole job in order: it stages the log, the filtered settings, host logs
 * and the report, then builds the zip from whatever was staged. Missing sources are skipped, while
 * a missing staging or target folder or a failed zip write ends with ok still false. The staging
 * folder has to exist until the zip is written, because the builder reads the files from it.
 */
#include "ui/settings/DiagnosticArchive.h"

#include "platform/FileIO.h"
#include "platform/ProductFolders.h"

namespace DiagnosticArchive
{
    namespace
    {
        bool writeText (const juce::File& target, const juce::String& text)
        {
            return platform::replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }

        // Removes the staging folder however the job ends.
        struct StagingFolder
        {
            // create tests for an empty File here, which stands for a folder that could not be
            // made.
            juce::File folder = platform::createUniqueTempFolder ("Melvanta_Diag_");
            ~StagingFolder()
            {
                if (folder != juce::File())
                    folder.deleteRecursively();
            }
        };
    }

    juce::int64 wholeGigabytes (juce::int64 totalBytes)
    {
        // The added megabyte makes up for a total reported just short of a full gigabyte: 16383 MB
        // gives 16384 / 1024 = 16, where plain division would give 15.
        return ((totalBytes >> 20) + 1) / 1024;
    }

    juce::String filterSettings (const juce::String& json)
    {
        // Text that does not parse yields a void var, which has no object and so ends in the empty
        // return below.
        auto document = juce::JSON::parse (json);
        auto* object = document.getDynamicObject();
        if (object == nullptr || document.isArray())
            return {};

        // The var refers to the parsed object rather than copying it, so these removals show up
        // when `document` is written out. Other properties pass through unchanged.
        object->removeProperty ("apiKeys");
        if (auto* providers = object->getProperty ("llmProviders").getArray())
            for (auto& entry : *providers)
                if (auto* e = entry.getDynamicObject())
                    e->removeProperty ("apiKey");
        return juce::JSON::toString (document);
    }

    juce::String makeReport (juce::Time now)
    {
        // Hour 0 becomes 12 (am), 12 stays 12 (pm) and 13 becomes 1 (pm).
        const auto hour12 = now.getHours() % 12 == 0 ? 12 : now.getHours() % 12;
        const auto generated = juce::String (now.getDayOfMonth()) + " " + now.getMonthName (true) + " " + juce::String (now.getYear())
                               + " " + juce::String (hour12) + ":" + juce::String (now.getMinutes()).paddedLeft ('0', 2) + ":"
                               + juce::String (now.getSeconds()).paddedLeft ('0', 2) + (now.getHours() < 12 ? "am" : "pm");

        // The cast applies before the shift; in int, 16384 MB shifted by 20 bits would overflow.
        const auto memoryBytes = (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() << 20;

        juce::StringArray lines { "Melvanta Diagnostic Report",
                                  "Generated: " + generated,
                                  "",
                                  "OS: " + juce::SystemStats::getOperatingSystemName(),
                                  "CPU: " + juce::SystemStats::getCpuModel() + " (" + juce::String (juce::SystemStats::getNumCpus())
                                      + " cores)",
                                  "RAM: " + juce::String (wholeGigabytes (memoryBytes)) + " GB",
                                  "JUCE: " + juce::SystemStats::getJUCEVersion() };
        // joinIntoString puts breaks only between lines, so the last one is added by hand.
        return lines.joinIntoString ("\r\n") + "\r\n";
    }

    void copyRecentDawLogs (const juce::File& folder, const juce::String& fileName, const juce::String& prefix,
                            juce::int64 cutoffMs, const juce::File& destination)
    {
        if (! folder.isDirectory())
            return;

        // One target for all matches, so each later copy replaces the one before.
        const auto target = destination.getChildFile (prefix + "_" + fileName);
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, fileName, juce::File::findFiles))
        {
            const auto& file = entry.getFile();
            const auto modified = file.getLastModificationTime().toMilliseconds();
            // A time of 0 means that the modification time could not be read. A file of exactly
            // hostLogMaxBytes is already too large.
            if (modified <= 0 || modified < cutoffMs || file.getSize() >= hostLogMaxBytes)
                continue;
            file.copyFileTo (target);
        }
    }

    juce::File getTargetFolder()
    {
        return platform::getDesktopFolder().getParentDirectory().getChildFile ("Downloads");
    }

    Outcome create (juce::int64 nowMs)
    {
        Outcome outcome;
        StagingFolder staging;
        if (staging.folder == juce::File())
            return outcome;

        const auto product = platform::getProductFolder();

        const auto log = product.getChildFile ("logs/Melvanta.log");
        if (log.existsAsFile())
            log.copyFileTo (staging.folder.getChildFile ("Melvanta.log"));

        // When filtering returns nothing, no config.json is staged, so settings that cannot be
        // parsed are left out rather than copied unfiltered.
        if (const auto config = product.getChildFile ("config.json"); config.existsAsFile())
            if (const auto filtered = filterSettings (config.loadFileAsString()); filtered.isNotEmpty())
                writeText (staging.folder.getChildFile ("config.json"), filtered);

        copyRecentDawLogs (platform::getUserDataRoot().getChildFile ("Ableton"), "Log.txt", "Ableton", nowMs - hostLogMaxAgeMs,
                           staging.folder);

        writeText (staging.folder.getChildFile ("Melvanta_Diagnostic.txt"), makeReport (juce::Time (nowMs)));

        const auto folder = getTargetFolder();
        // The time uses dashes because Windows does not allow colons in file names.
        const auto archive = folder.getChildFile ("Melvanta_Diagnostic_" + juce::Time (nowMs).formatted ("%Y-%m-%d_%H-%M-%S") + ".zip");
        if (! folder.isDirectory())
            return outcome;

        juce::ZipFile::Builder builder;
        // Only the top level is added, under bare file names, so the temporary path does not
        // appear in the zip; 9 is the strongest compression.
        for (const auto& file : staging.folder.findChildFiles (juce::File::findFiles, false))
            builder.addFile (file, 9, file.getFileName());

        {
            // FileOutputStream appends to an existing file, so an old archive of the same name has
            // to go first.
            archive.deleteFile();
            juce::FileOutputStream stream (archive, 16384);
            if (! stream.openedOk())
                return outcome;
            if (! builder.writeToStream (stream, nullptr))
            {
                stream.setPosition (0);
                stream.truncate();
            }
            else
            {
                // Flushing before the status check brings out a late write error, such as a full
                // disk, that the buffer would still hide.
                stream.flush();
                outcome.ok = ! stream.getStatus().failed();
            }
        }

        // The stream was closed at the end of the block above; Windows would refuse to delete a
        // file that is still open.
        if (! outcome.ok)
            archive.deleteFile();
        else
            outcome.archive = archive;
        return outcome;
    }
}
