#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The generator's process-wide diagnostic log, `Melvanta.log` in the product folder's `logs`.

    Every line is "HH:MM:SS.mmm [LEVEL] message". DEBUG lines are written only while the setting
    logging.level reads "DEBUG" in any letter case; the settings store publishes that level into an
    atomic, so the check takes no lock and never waits for a save.

    Each line is appended with one append-mode write, so the lines of all plug-in instances and
    processes of the user interleave whole. The file is opened and closed for every line; nothing
    is buffered. A log larger than 10 MiB is deleted when the logger opens; one that grows past it
    while the logger is open is moved aside as "Melvanta.old.log" (replacing the one before) before
    the next line, which starts a new log with a header block. The registry's writer applies no size
    rule: it appends to whichever log is there.

    Any thread. Writing touches the file, so the audio thread must not log in steady state.
*/
class PluginLogger
{
public:
    /** The single logger of this plug-in file; created on first use, reopened after shutdown. */
    static PluginLogger& getInstance();

    void info (const juce::String& message);
    void debug (const juce::String& message);
    bool isDebugEnabled();

    /** Writes the header block when due, then one line. */
    void write (const juce::String& level, const juce::String& message);

    /** Writes "Melvanta shutting down" when open, then closes; the next write reopens. */
    void shutdown();

    /** Builds one log line for the given local time (exposed for tests). */
    static juce::String formatLine (const juce::Time& localTime, const juce::String& level, const juce::String& message);

    /** The header block written before the first line after each opening. */
    static juce::String formatHeader (const juce::Time& localTime);

    /** The level the settings store publishes: 0 unknown (store not loaded yet), 1 info, 2 debug. */
    static void publishLoggingLevel (const juce::String& levelText) noexcept;

    /** True when the published level is known to be INFO, so a DEBUG line would be dropped.
        One atomic load; safe on the audio thread. */
    static bool isDebugKnownOff() noexcept;

    /** Largest log file that survives opening, and that the logger writes on to. */
    static constexpr juce::int64 maxLogFileBytes = 10 * 1024 * 1024;

    PluginLogger();

private:
    void openLocked();

    juce::File logFile;
    bool headerWritten = false;
    std::atomic<bool> levelCheckBusy { false };
    bool isOpen = false;

    JUCE_DECLARE_NON_COPYABLE (PluginLogger)
};

/** The log file, recomputed (and its folders created) on every call. */
juce::File getLogFile();

/** The registry's and the receiver's writer: one line at the given level, no header, no size rule,
    whatever logging.level says. Any thread except the audio thread. */
void appendLogLine (const juce::String& level, const juce::String& message);
void appendDebugLogLine (const juce::String& message);
