#pragma once

#include <juce_core/juce_core.h>

/** The diagnostic zip that support asks for: the product log, the settings without any provider
    key, a recent host log when one is found, and a short system report, written to the folder
    "Downloads" next to the user's desktop folder as Melvanta_Diagnostic_<local time>.zip.

    The files are staged in a fresh folder with an unpredictable name inside the private
    temporary folder, which is removed again whatever happens. Message thread (it runs
    synchronously; the user waits for it).
*/
namespace DiagnosticArchive
{
    struct Outcome
    {
        bool ok = false;
        juce::File archive;   // the zip, when ok
    };

    /** Builds the archive at `nowMs` (wall-clock milliseconds). */
    Outcome create (juce::int64 nowMs);

    /** The settings document's text with "apiKey" removed from every provider entry and the
        legacy "apiKeys" object dropped; empty when `json` is not a JSON object. */
    juce::String filterSettings (const juce::String& json);

    /** The system report's lines, CR LF after each. */
    juce::String makeReport (juce::Time now);

    /** "RAM: " gigabytes of a machine with `totalBytes`: ((bytes >> 20) + 1) / 1024. */
    juce::int64 wholeGigabytes (juce::int64 totalBytes);

    /** Copies every file named `fileName` below `folder`, modified at or after `cutoffMs` and
        smaller than 2 MiB, into `destination` as prefix + "_" + fileName (the last one wins). */
    void copyRecentDawLogs (const juce::File& folder, const juce::String& fileName, const juce::String& prefix,
                            juce::int64 cutoffMs, const juce::File& destination);

    /** The folder the archive goes to: "Downloads" beside the desktop folder. */
    juce::File getTargetFolder();

    constexpr juce::int64 hostLogMaxAgeMs = 172800000;   // 48 hours
    constexpr juce::int64 hostLogMaxBytes = 2097152;
}
