#include "core/PluginLogger.h"

#include "core/SettingsManager.h"
#include "platform/FileIO.h"
#include "platform/ProductFolders.h"

#include <cstring>
#include <mutex>

namespace
{
    // Creation, opening and shutdown of the logger.
    std::mutex& creationMutex()
    {
        static std::mutex m;
        return m;
    }

    // Serialises every line this plug-in file writes, logger and registry writer alike.
    juce::CriticalSection& writeLock()
    {
        static juce::CriticalSection l;
        return l;
    }

    enum LevelState : int
    {
        levelUnknown = 0,
        levelInfo = 1,
        levelDebug = 2
    };
    std::atomic<int> publishedLevel { levelUnknown };

    // Lines that could not be written since the last one that was; under writeLock.
    int linesLost = 0;

    /** Appends under writeLock. After a failure (a full disk may have cut a line part-way) the
        next write starts on a line of its own and says how many lines were lost. */
    bool appendText (const juce::File& file, const juce::String& text)
    {
        auto toWrite = text;
        if (linesLost > 0)
            toWrite = "\n" + PluginLogger::formatLine (juce::Time::getCurrentTime(), "INFO", juce::String (linesLost) + " log lines could not be written (the disk may be full)") + text;

        const char* utf8 = toWrite.toRawUTF8();
        const auto written = platform::appendToFile (file, utf8, std::strlen (utf8));
        linesLost = written ? 0 : linesLost + 1;
        return written;
    }

    /** Moves a log past the limit aside as "Melvanta.old.log", replacing the one before, so that
        a logger open for days keeps the limit too. True when the log is gone. */
    bool rollWhenFull (const juce::File& log)
    {
        if (log.getSize() <= PluginLogger::maxLogFileBytes)
            return false;
        return log.moveFileTo (log.getSiblingFile (log.getFileNameWithoutExtension() + ".old.log")) || log.deleteFile();
    }
}

juce::File getLogFile()
{
    juce::File product;
    if (platform::createProductFolder (product))
    {
        auto logs = product.getChildFile ("logs");
        if (platform::ensureFolderExists (logs))
            return logs.getChildFile ("Melvanta.log");
    }

    auto fallback = platform::getPrivateTempFolder().getChildFile ("Melvanta").getChildFile ("logs");
    fallback.createDirectory();
    return fallback.getChildFile ("Melvanta.log");
}

PluginLogger::PluginLogger() = default;

PluginLogger& PluginLogger::getInstance()
{
    static PluginLogger logger;
    std::lock_guard<std::mutex> guard (creationMutex());
    if (! logger.isOpen)
        logger.openLocked();
    return logger;
}

void PluginLogger::openLocked()
{
    const juce::ScopedLock sl (writeLock());
    logFile = getLogFile();
    headerWritten = false;
    isOpen = true;

    if (logFile.existsAsFile() && logFile.getSize() > maxLogFileBytes)
        logFile.deleteFile();
}

juce::String PluginLogger::formatLine (const juce::Time& t, const juce::String& level, const juce::String& message)
{
    return juce::String::formatted ("%02d:%02d:%02d.%03d", t.getHours(), t.getMinutes(), t.getSeconds(), t.getMilliseconds())
           + " [" + level + "] " + message + "\n";
}

juce::String PluginLogger::formatHeader (const juce::Time& t)
{
    return "\n" + juce::String::repeatedString ("*", 58) + "\n"
           + "Melvanta Plugin Log\n"
           + "Log started: " + t.toString (true, true, true, true) + "\n\n";
}

void PluginLogger::publishLoggingLevel (const juce::String& levelText) noexcept
{
    publishedLevel.store (levelText.toUpperCase() == "DEBUG" ? levelDebug : levelInfo, std::memory_order_release);
}

bool PluginLogger::isDebugKnownOff() noexcept
{
    return publishedLevel.load (std::memory_order_acquire) == levelInfo;
}

bool PluginLogger::isDebugEnabled()
{
    auto level = publishedLevel.load (std::memory_order_acquire);
    if (level == levelUnknown)
    {
        // Loading the store publishes the level. A check made while the store is being created
        // (the store logging during its own load) answers false instead of creating it twice.
        bool expected = false;
        if (! levelCheckBusy.compare_exchange_strong (expected, true))
            return false;
        SettingsManager::getInstance();
        levelCheckBusy.exchange (false);
        level = publishedLevel.load (std::memory_order_acquire);
    }
    return level == levelDebug;
}

void PluginLogger::info (const juce::String& message)
{
    write ("INFO", message);
}

void PluginLogger::debug (const juce::String& message)
{
    if (isDebugEnabled())
        write ("DEBUG", message);
}

void PluginLogger::write (const juce::String& level, const juce::String& message)
{
    {
        std::lock_guard<std::mutex> guard (creationMutex());
        if (! isOpen)
            openLocked();
    }

    const juce::ScopedLock sl (writeLock());

    if (rollWhenFull (logFile))
        headerWritten = false;

    if (! headerWritten && appendText (logFile, formatHeader (juce::Time::getCurrentTime())))
        headerWritten = true;

    appendText (logFile, formatLine (juce::Time::getCurrentTime(), level, message));
}

void PluginLogger::shutdown()
{
    std::lock_guard<std::mutex> guard (creationMutex());
    if (! isOpen)
        return;

    {
        const juce::ScopedLock sl (writeLock());
        if (! headerWritten && appendText (logFile, formatHeader (juce::Time::getCurrentTime())))
            headerWritten = true;
        appendText (logFile, formatLine (juce::Time::getCurrentTime(), "INFO", "Melvanta shutting down"));
    }
    isOpen = false;
}

void appendLogLine (const juce::String& level, const juce::String& message)
{
    const juce::ScopedLock sl (writeLock());
    appendText (getLogFile(), PluginLogger::formatLine (juce::Time::getCurrentTime(), level, message));
}

void appendDebugLogLine (const juce::String& message)
{
    appendLogLine ("DEBUG", message);
}
