#pragma once

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "platform/FileIO.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

/** A scratch product folder with its own settings store and logger: each test starts from
    whatever config.json it writes before calling start(). */
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PluginLogger::getInstance().shutdown();
        SettingsManager::resetInstanceForTesting();
        dataRoot = std::make_unique<ScopedDataRoot>();
        getProductFolder().createDirectory();
    }

    void TearDown() override
    {
        platform::setWriteLimitForTesting (-1);   // a full-disk test that failed part-way
        PluginLogger::getInstance().shutdown();
        SettingsManager::resetInstanceForTesting();
        dataRoot.reset();
    }

    juce::File getProductFolder() const { return dataRoot->getProductFolder(); }
    juce::File configFile() const { return getProductFolder().getChildFile ("config.json"); }
    juce::File logFile() const { return getProductFolder().getChildFile ("logs/Melvanta.log"); }

    void writeConfig (const juce::String& text) const
    {
        configFile().deleteFile();
        configFile().create();
        configFile().appendText (text, false, false, nullptr);
    }

    /** Loads the store from the scratch folder. */
    SettingsManager& start()
    {
        SettingsManager::resetInstanceForTesting();
        return SettingsManager::getInstance();
    }

    juce::String readLog() const { return logFile().loadFileAsString(); }

    juce::var readConfigJson() const { return juce::JSON::parse (configFile().loadFileAsString()); }

    std::unique_ptr<ScopedDataRoot> dataRoot;
};
