#pragma once

#include "core/LLMProviderEntry.h"
#include "core/MidiHistoryEntry.h"
#include "core/PostProcessToggles.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

/** The process-wide store of every user setting of the generator: one JSON object kept in memory
    and written whole to `config.json` in the product folder when a caller saves.

    All plug-in instances of one plug-in file share the single store. Setters change only the
    document; the caller saves (except setAutoRecordOnPlay, setTooltipsEnabled and
    saveAlgorithmInt, which save by themselves).

    Any thread. Every accessor holds the store's recursive lock for its whole, short run. A save
    serialises the document under that lock and writes the file outside it, so no reader waits
    for the disk; the audio thread never touches the store at all (the log level it needs is
    published into an atomic, see PluginLogger).

    A file that cannot be parsed is kept aside as `config.json.corrupt-<stamp>` before defaults
    replace it; a file that exists but cannot be read is never overwritten until it can be.
*/
class SettingsManager
{
public:
    static SettingsManager& getInstance();

    void load();
    /** Writes the document to config.json, replacing the file only once every byte is on disk;
        false (the file left as it was, the user told) when it could not be written. */
    bool save();
    void createDefaultConfig();
    juce::File getConfigFile();

    //==============================================================================
    // Root keys
    int getGroupingMode();
    void setGroupingMode (int mode);
    bool isLiveModeEnabled();
    void setLiveModeEnabled (bool enabled);
    bool isPlayBothEnabled();
    void setPlayBothEnabled (bool enabled);
    bool isSyncToDAWEnabled();
    void setSyncToDAWEnabled (bool enabled);
    bool isReceiverModeEnabled();
    void setReceiverModeEnabled (bool enabled);
    bool getShowTestControls();
    juce::String getTestPatternFolder (const juce::String& defaultValue);
    bool getAutoRecordOnPlay();
    void setAutoRecordOnPlay (bool enabled);   // saves
    bool areTooltipsEnabled();
    void setTooltipsEnabled (bool enabled);   // saves
    bool isLeftPanelCollapsed();
    void setLeftPanelCollapsed (bool collapsed);
    juce::String getDismissedUpdateVersion (const juce::String& defaultValue);
    void setDismissedUpdateVersion (const juce::String& version);

    juce::StringArray getRecentAI2Prompts();
    void addRecentAI2Prompt (const juce::String& prompt);
    std::vector<std::pair<juce::String, juce::String>> getAi2QuickIdeas();
    PostProcessToggles getPostProcessToggles();
    void setPostProcessToggles (const PostProcessToggles& toggles);

    //==============================================================================
    // Section ui
    int getWindowWidth();
    int getWindowHeight();
    void setWindowSize (int width, int height);
    float getSeparatorRatio (float defaultValue);
    void setSeparatorRatio (float ratio);
    int getAi2Boldness();
    void setAi2Boldness (int boldness);
    int getGenerationCount();
    void setGenerationCount (int count);
    int getLastGenerationTab();
    void setLastGenerationTab (int tab);
    juce::String getLastMidiImportFolder (const juce::String& defaultValue);
    void setLastMidiImportFolder (const juce::String& path);
    juce::String getLastExportFolder (const juce::String& defaultValue);
    void setLastExportFolder (const juce::String& path);

    // Section logging
    juce::String getLoggingLevel();

    // Section services: addresses of the language-model services that no provider entry names.
    // The built-in service answers at its address; Gemini requests go to the base address +
    // "/v1beta/models/...". Tests point both at a local server.
    juce::String getBuiltInServiceEndpoint();
    void setBuiltInServiceEndpoint (const juce::String& url);
    juce::String getGeminiBaseUrl();
    void setGeminiBaseUrl (const juce::String& url);
    // The update server: the version document, the changelog and the installer lie under
    // its address + "/downloads/".
    juce::String getUpdateServerUrl();
    void setUpdateServerUrl (const juce::String& url);

    // Section transcription
    int getTranscriptionNoteRangePreset();
    void setTranscriptionNoteRangePreset (int preset);
    int getTranscriptionNoteRangeMin();
    void setTranscriptionNoteRangeMin (int note);
    int getTranscriptionNoteRangeMax();
    void setTranscriptionNoteRangeMax (int note);
    int getTranscriptionScaleQuantize();
    void setTranscriptionScaleQuantize (int itemId);
    int getTranscriptionNoteSensitivity();
    void setTranscriptionNoteSensitivity (int percent);
    float getTranscriptionSplitSensitivity (float defaultValue);
    void setTranscriptionSplitSensitivity (float value);
    float getTranscriptionMinDuration (float defaultValue);
    void setTranscriptionMinDuration (float value);

    //==============================================================================
    // Section algorithms: one group per algorithm id or panel. None of these saves, except as noted.
    void setAlgorithmBool (const juce::String& group, const juce::String& key, bool value);
    bool getAlgorithmBool (const juce::String& group, const juce::String& key, bool defaultValue);
    void setAlgorithmFloat (const juce::String& group, const juce::String& key, float value);
    float getAlgorithmFloat (const juce::String& group, const juce::String& key, float defaultValue);
    void setAlgorithmInt (const juce::String& group, const juce::String& key, int value);
    int getAlgorithmInt (const juce::String& group, const juce::String& key, int defaultValue);
    /** setAlgorithmInt, then save: a choice the user makes on a page reaches the file at once, so
        a host that crashes before anything else saves does not lose it. */
    void saveAlgorithmInt (const juce::String& group, const juce::String& key, int value);   // saves

    //==============================================================================
    // Language-model provider entries. Keys go to the credential store; the ones that change
    // entries return false and say why in `error` when the store refused a key (the entry
    // itself is then still changed, without its key). None of these saves, except as noted.
    juce::Array<LLMProviderEntry> getProviders();   // saves after a legacy migration
    juce::Array<LLMProviderEntry> parseProvidersFromConfig();
    LLMProviderEntry getProviderById (const juce::String& id);
    bool addProvider (const LLMProviderEntry& entry, juce::String& error);
    bool updateProvider (const juce::String& id, const LLMProviderEntry& entry, juce::String& error);
    void removeProvider (const juce::String& id);
    juce::String getDefaultProviderId();
    void setDefaultProviderId (const juce::String& id);
    void ensureBuiltInServiceProvider();   // saves when it changed anything
    void migrateLegacyApiKeys();
    juce::String getLegacyApiKey (const juce::String& memberName);

    /** The id of the maker's own service entry. */
    static constexpr const char* builtInProviderId = "melvanta-service";

    // Service addresses of the entries the system creates. The built-in service has no public
    // host here: its entry's endpoint must be set to a real service before it can answer.
    static constexpr const char* defaultBuiltInServiceEndpoint = "https://ai.melvanta.invalid/v1/chat/completions";
    static constexpr const char* defaultGeminiEndpoint = "https://generativelanguage.googleapis.com/v1/models";
    static constexpr const char* defaultOpenAIEndpoint = "https://api.openai.com/v1/chat/completions";
    static constexpr const char* defaultGroqEndpoint = "https://api.groq.com/openai/v1/chat/completions";
    static constexpr const char* defaultGeminiBaseUrl = "https://generativelanguage.googleapis.com";
    static constexpr const char* defaultUpdateServerUrl = "https://updates.melvanta.invalid";

    //==============================================================================
    // MIDI input history: at most 20 entries, newest first, each with its file in the history
    // folder. Message thread. The changing operations save by themselves.

    /** Adds the input as the newest entry unless it repeats the newest one. Returns true when
        an entry was added; an entry is added only when its file was stored, so entries and files
        always stay in step. */
    bool addMidiHistoryEntry (const juce::MidiBuffer& events, double sampleRate, double tempo,
                              const juce::String& source, const juce::String& name,
                              double loopStartSeconds, double loopEndSeconds);
    void setLatestHistoryLoop (double loopStartSeconds, double loopEndSeconds);
    void clearMidiHistory();
    juce::MidiBuffer loadMidiHistoryItem (int position);
    juce::Array<MidiHistoryEntry> getMidiHistory();

    //==============================================================================
    /** A deep copy of the whole document (for the settings window's export and for tests). */
    juce::var getDocumentCopy();

    /** What the user should be told about files the store could not write (a full disk, a
        folder that cannot be written) since the last call; empty when nothing failed. The
        window asks for it and shows it. Any thread. */
    juce::String takeWriteFailureNotice();

    /** Drops the single instance so that the next getInstance loads afresh. Tests only. */
    static void resetInstanceForTesting();

private:
    SettingsManager() = default;

    juce::var getRootValue (const juce::Identifier& key);
    juce::var getSectionValue (const juce::Identifier& section, const juce::Identifier& key);
    void setRootValue (const juce::Identifier& key, const juce::var& value);
    void setSectionValue (const juce::Identifier& section, const juce::Identifier& key, const juce::var& value);
    void publishLoggingLevelLocked();

    // Provider steps of a load, with the lock held; each returns true when it changed the document.
    bool migrateLegacyDocumentLocked();
    bool moveKeysToCredentialStoreLocked();
    bool ensureBuiltInServiceProviderLocked();
    LLMProviderEntry readProviderEntry (const juce::var& element);

    enum class WriteFailure
    {
        settings,
        history
    };
    void reportWriteFailure (WriteFailure what);

    juce::var root;
    juce::CriticalSection lock;

    // Orders the file writes of concurrent saves; never held together with `lock`.
    std::mutex fileMutex;
    juce::uint64 lastSerialisedSave = 0;
    juce::uint64 lastWrittenSave = 0;

    // Set when config.json exists but could not be read: saving would replace the user's
    // settings with defaults, so saves leave the file alone until a load succeeds.
    bool keepFileUntouched = false;

    // Failures waiting for takeWriteFailureNotice, one bit per WriteFailure.
    std::atomic<int> pendingWriteFailures { 0 };

    JUCE_DECLARE_NON_COPYABLE (SettingsManager)
};

/** The folder the algorithm runs write their MIDI files into; created on every call. */
juce::File getCacheFolder();

/** The folder of the MIDI input history files: Cache/history in the product folder (no fallback);
    created on every call. */
juce::File getHistoryFolder();

/** Shifts history_0.mid ... history_18.mid one position back (dropping history_19.mid) and
    writes `midiFileData` as history_0.mid. All or nothing: on any failure the files are left as
    they were and false is returned. */
bool rotateHistoryFiles (const juce::MemoryBlock& midiFileData, const juce::File& historyFolder);
