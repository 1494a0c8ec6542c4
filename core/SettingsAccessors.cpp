// The typed accessors of the settings document's root keys and of its sections ui, logging and
// transcription. Values of another JSON type are converted by juce::var's own conversions.
#include "core/SettingsManager.h"

namespace
{
    // Made once as constants, because building an Identifier from text has to look the text up in
    // JUCE's shared string pool.
    const juce::Identifier uiSection ("ui");
    const juce::Identifier loggingSection ("logging");
    const juce::Identifier transcriptionSection ("transcription");
    const juce::Identifier servicesSection ("services");

    // The getters hand over a void var when a key is absent, and only void selects the fallback. A
    // value of another type is converted instead: the text "70" reads as 70, while "abc" reads as
    // 0 and not as the fallback.
    int toInt (const juce::var& v, int fallback) { return v.isVoid() ? fallback : (int) v; }
    // False is a stored value like any other, so a setting whose fallback is true stays off once
    // the user has switched it off.
    bool toBool (const juce::var& v, bool fallback) { return v.isVoid() ? fallback : (bool) v; }
    // Goes through double because that is how fromFloat stores the number. Widening a float is
    // exact, so narrowing it here gives back the same float.
    float toFloat (const juce::var& v, float fallback) { return v.isVoid() ? fallback : (float) (double) v; }
    // An empty string is not void: a stored "" is returned as it is and does not bring the
    // fallback back.
    juce::String toText (const juce::var& v, const juce::String& fallback) { return v.isVoid() ? fallback : v.toString(); }

    // Floats are stored widened to double, as the file format expects.
    juce::var fromFloat (float value) { return juce::var ((double) value); }
}

//==============================================================================
juce::var SettingsManager::getRootValue (const juce::Identifier& key)
{
    // The lock is recursive, so this may be called by methods that already hold it, as
    // addRecentAI2Prompt does.
    const juce::ScopedLock sl (lock);
    // A root that is not an object, as before the first load, reads as if each key were absent.
    if (auto* object = root.getDynamicObject())
        if (object->hasProperty (key))
            return object->getProperty (key).clone();
    // Void stands for "absent"; the conversion helpers above rely on it to choose their fallback.
    return {};
}

// Looks one level deeper than getRootValue. A missing section, a section that is not an object and
// a missing key all give the same void result, so callers need not create a section before reading
// it.
juce::var SettingsManager::getSectionValue (const juce::Identifier& section, const juce::Identifier& key)
{
    const juce::ScopedLock sl (lock);
    if (auto* object = root.getDynamicObject())
        if (auto* sectionObject = object->getProperty (section).getDynamicObject())
            if (sectionObject->hasProperty (key))
                return sectionObject->getProperty (key).clone();
    return {};
}

// Changes the document in memory only. The value is stored without cloning, so an array or object
// passed in is shared with the document and must not be changed by the caller afterwards. Without
// a root object the call has no effect.
void SettingsManager::setRootValue (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    if (auto* object = root.getDynamicObject())
        object->setProperty (key, value);
}

// Stores one key and leaves the other keys of the section as they are. The lock covers the
// creation of the section and the write, so two threads writing the first keys of a new section
// cannot replace each other's object.
void SettingsManager::setSectionValue (const juce::Identifier& section, const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    // The pointer is borrowed from root and stays valid only while the lock keeps root from being
    // replaced by a load.
    auto* object = root.getDynamicObject();
    if (object == nullptr)
        return;

    // Sections come into being on their first write; createDefaultConfig makes only some of them,
    // and transcription, for one, is not among them.
    if (! object->hasProperty (section))
        object->setProperty (section, juce::var (new juce::DynamicObject()));

    // A section of another type keeps its value: nothing is stored.
    if (auto* sectionObject = object->getProperty (section).getDynamicObject())
        sectionObject->setProperty (key, value);
}

//==============================================================================
int SettingsManager::getGroupingMode() { return toInt (getRootValue ("groupingMode"), 0); }
// The one-line setters store what they are given without a range check, and leave it to the caller
// to save.
void SettingsManager::setGroupingMode (int mode) { setRootValue ("groupingMode", mode); }
bool SettingsManager::isLiveModeEnabled() { return toBool (getRootValue ("liveModeEnabled"), false); }
void SettingsManager::setLiveModeEnabled (bool on) { setRootValue ("liveModeEnabled", on); }
bool SettingsManager::isPlayBothEnabled() { return toBool (getRootValue ("playBothEnabled"), false); }
void SettingsManager::setPlayBothEnabled (bool on) { setRootValue ("playBothEnabled", on); }
// Falls back to true, unlike the mode switches around it, so a document without this key behaves
// as synchronised.
bool SettingsManager::isSyncToDAWEnabled() { return toBool (getRootValue ("syncToDAWEnabled"), true); }
void SettingsManager::setSyncToDAWEnabled (bool on) { setRootValue ("syncToDAWEnabled", on); }
bool SettingsManager::isReceiverModeEnabled() { return toBool (getRootValue ("receiverModeEnabled"), false); }
void SettingsManager::setReceiverModeEnabled (bool on) { setRootValue ("receiverModeEnabled", on); }
bool SettingsManager::getShowTestControls() { return toBool (getRootValue ("showTestControls"), false); }
juce::String SettingsManager::getTestPatternFolder (const juce::String& defaultValue) { return toText (getRootValue ("testPatternFolder"), defaultValue); }
bool SettingsManager::getAutoRecordOnPlay() { return toBool (getRootValue ("autoRecordOnPlay"), true); }
bool SettingsManager::areTooltipsEnabled() { return toBool (getRootValue ("tooltipsEnabled"), true); }
bool SettingsManager::isLeftPanelCollapsed() { return toBool (getRootValue ("leftPanelCollapsed"), false); }
void SettingsManager::setLeftPanelCollapsed (bool c) { setRootValue ("leftPanelCollapsed", c); }

// setRootValue has released the lock by the time save runs, so the file is written without making
// readers wait. The result of save is dropped here; when the write itself fails, save has already
// queued a notice for takeWriteFailureNotice.
void SettingsManager::setAutoRecordOnPlay (bool on)
{
    setRootValue ("autoRecordOnPlay", on);
    save();
}

// Stores first and saves second, as setAutoRecordOnPlay does; the other order would write the old
// value.
void SettingsManager::setTooltipsEnabled (bool on)
{
    setRootValue ("tooltipsEnabled", on);
    save();
}

juce::String SettingsManager::getDismissedUpdateVersion (const juce::String& defaultValue)
{
    return toText (getRootValue ("dismissedUpdateVersion"), defaultValue);
}

void SettingsManager::setDismissedUpdateVersion (const juce::String& version)
{
    setRootValue ("dismissedUpdateVersion", version);
}

//==============================================================================
juce::StringArray SettingsManager::getRecentAI2Prompts()
{
    juce::StringArray prompts;
    // Kept in a local because getArray returns a pointer into it, which has to stay valid through
    // the loop.
    const auto value = getRootValue ("recentAI2Prompts");
    // A missing key or a value that is not an array gives an empty list.
    if (auto* list = value.getArray())
        for (auto& element : *list)
            prompts.add (element.toString());
    return prompts;
}

// Puts the prompt at the front and removes its earlier copy, so using an old prompt again moves it
// up instead of listing it twice. The comparison is exact, including case. An empty prompt is
// ignored.
void SettingsManager::addRecentAI2Prompt (const juce::String& prompt)
{
    if (prompt.isEmpty())
        return;

    // Held from reading the old list to storing the new one. Without it, two threads adding
    // prompts at once could both start from the same list, and one prompt would be lost. The
    // nested calls take the same recursive lock again.
    const juce::ScopedLock sl (lock);
    if (root.getDynamicObject() == nullptr)
        return;

    juce::Array<juce::var> prompts;
    prompts.add (prompt);
    for (auto& existing : getRecentAI2Prompts())
        if (existing != prompt)
            prompts.add (existing);

    // The oldest prompts are at the end. With 20 stored, a new prompt makes 21 and the last one
    // goes; a repeated prompt leaves the count at 20.
    while (prompts.size() > 20)
        prompts.removeLast();

    setRootValue ("recentAI2Prompts", prompts);
}

// Returns label and prompt pairs in the order of the document. Elements that are not objects are
// skipped; an object lacking one of the two keys still yields a pair, with empty text in its
// place.
std::vector<std::pair<juce::String, juce::String>> SettingsManager::getAi2QuickIdeas()
{
    std::vector<std::pair<juce::String, juce::String>> ideas;
    const auto value = getRootValue ("ai2QuickIdeas");
    if (auto* list = value.getArray())
        for (auto& element : *list)
            if (auto* idea = element.getDynamicObject())
                ideas.emplace_back (idea->getProperty ("label").toString(), idea->getProperty ("prompt").toString());

    // Also reached when the stored list is empty or holds no objects, so the caller gets at least
    // these seven ideas. They are not written into the document.
    if (ideas.empty())
        ideas = { { "Chord", "Add harmonic triads (3 notes played simultaneously, stacked in thirds)" },
                  { "Bass", "Create bassline" },
                  { "Rhythm", "Add syncopation" },
                  { "Simplify", "Reduce density" },
                  { "Jazzy", "Add jazz harmony" },
                  { "Funky", "Funk groove" },
                  { "Arpeggio", "Arpeggiate" } };
    return ideas;
}

PostProcessToggles SettingsManager::getPostProcessToggles()
{
    // Starts from the defaults of the struct, which remain for each key the document does not
    // have.
    PostProcessToggles toggles;
    const auto value = getRootValue ("postProcessToggles");
    if (auto* object = value.getDynamicObject())
    {
        // The hasProperty test matters: getProperty gives void for an absent key, which would
        // convert to false and overwrite a default.
        auto read = [object] (const char* key, bool& field) {
            if (object->hasProperty (key))
                field = (bool) object->getProperty (key);
        };
        read ("quantize", toggles.quantize);
        read ("clampPitch", toggles.clampPitch);
        read ("enforceKey", toggles.enforceKey);
        read ("limitPolyphony", toggles.limitPolyphony);
        read ("clampDuration", toggles.clampDuration);
        read ("trimToLength", toggles.trimToLength);
    }
    return toggles;
}

// Replaces the whole stored object, so any key in it other than these six is dropped. A new toggle
// has to be added here and in getPostProcessToggles under the same key.
void SettingsManager::setPostProcessToggles (const PostProcessToggles& toggles)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("quantize", toggles.quantize);
    object->setProperty ("clampPitch", toggles.clampPitch);
    object->setProperty ("enforceKey", toggles.enforceKey);
    object->setProperty ("limitPolyphony", toggles.limitPolyphony);
    object->setProperty ("clampDuration", toggles.clampDuration);
    object->setProperty ("trimToLength", toggles.trimToLength);
    // The var takes over the reference-counted object, so it must not be deleted here.
    setRootValue ("postProcessToggles", juce::var (object));
}

//==============================================================================
int SettingsManager::getWindowWidth() { return toInt (getSectionValue (uiSection, "windowWidth"), 650); }
// The fallbacks for width and height count only when the key is absent. A document from
// createDefaultConfig holds 900 by 600 and so does not use them.
int SettingsManager::getWindowHeight() { return toInt (getSectionValue (uiSection, "windowHeight"), 450); }

// The outer lock keeps the pair together: a save on another thread cannot write the new width with
// the old height.
void SettingsManager::setWindowSize (int width, int height)
{
    const juce::ScopedLock sl (lock);
    setSectionValue (uiSection, "windowWidth", width);
    setSectionValue (uiSection, "windowHeight", height);
}

// The limits are applied when the ratio is set, not here, so a number edited into the file is
// returned as it stands.
float SettingsManager::getSeparatorRatio (float defaultValue)
{
    return toFloat (getSectionValue (uiSection, "separatorRatio"), defaultValue);
}

// Limited to 0.2 up to 0.8 before it is stored: 0.95 becomes 0.8, and 0.5 stays 0.5.
void SettingsManager::setSeparatorRatio (float ratio)
{
    setSectionValue (uiSection, "separatorRatio", fromFloat (juce::jlimit (0.2f, 0.8f, ratio)));
}

int SettingsManager::getAi2Boldness() { return toInt (getSectionValue (uiSection, "ai2Boldness"), 50); }
void SettingsManager::setAi2Boldness (int b) { setSectionValue (uiSection, "ai2Boldness", b); }
int SettingsManager::getGenerationCount() { return toInt (getSectionValue (uiSection, "generationCount"), 1); }
void SettingsManager::setGenerationCount (int c) { setSectionValue (uiSection, "generationCount", c); }
int SettingsManager::getLastGenerationTab() { return toInt (getSectionValue (uiSection, "lastGenerationTab"), 0); }
void SettingsManager::setLastGenerationTab (int t) { setSectionValue (uiSection, "lastGenerationTab", t); }

juce::String SettingsManager::getLastMidiImportFolder (const juce::String& defaultValue)
{
    return toText (getSectionValue (uiSection, "lastMidiImportFolder"), defaultValue);
}

void SettingsManager::setLastMidiImportFolder (const juce::String& path)
{
    setSectionValue (uiSection, "lastMidiImportFolder", path);
}

juce::String SettingsManager::getLastExportFolder (const juce::String& defaultValue)
{
    return toText (getSectionValue (uiSection, "lastExportFolder"), defaultValue);
}

void SettingsManager::setLastExportFolder (const juce::String& path)
{
    setSectionValue (uiSection, "lastExportFolder", path);
}

// Returns the stored text without checking that it names a known level. publishLoggingLevelLocked
// calls this with the lock held, which the recursive lock allows.
juce::String SettingsManager::getLoggingLevel()
{
    return toText (getSectionValue (loggingSection, "level"), "INFO");
}

// The default address is used only while the key is absent. Storing an empty string does not
// restore it, and the same holds for the other two addresses of this section.
juce::String SettingsManager::getBuiltInServiceEndpoint()
{
    return toText (getSectionValue (servicesSection, "builtInEndpoint"), defaultBuiltInServiceEndpoint);
}

void SettingsManager::setBuiltInServiceEndpoint (const juce::String& url)
{
    setSectionValue (servicesSection, "builtInEndpoint", url);
}

juce::String SettingsManager::getGeminiBaseUrl()
{
    return toText (getSectionValue (servicesSection, "geminiBaseUrl"), defaultGeminiBaseUrl);
}

void SettingsManager::setGeminiBaseUrl (const juce::String& url)
{
    setSectionValue (servicesSection, "geminiBaseUrl", url);
}

juce::String SettingsManager::getUpdateServerUrl()
{
    return toText (getSectionValue (servicesSection, "updateServerUrl"), defaultUpdateServerUrl);
}

// Takes effect for the next getUpdateServerUrl call; the text is stored as given, without checking
// that it forms an address.
void SettingsManager::setUpdateServerUrl (const juce::String& url)
{
    setSectionValue (servicesSection, "updateServerUrl", url);
}

//==============================================================================
int SettingsManager::getTranscriptionNoteRangePreset() { return toInt (getSectionValue (transcriptionSection, "noteRangePreset"), 2); }
void SettingsManager::setTranscriptionNoteRangePreset (int p) { setSectionValue (transcriptionSection, "noteRangePreset", p); }
int SettingsManager::getTranscriptionNoteRangeMin() { return toInt (getSectionValue (transcriptionSection, "noteRangeMin"), 12); }
void SettingsManager::setTranscriptionNoteRangeMin (int n) { setSectionValue (transcriptionSection, "noteRangeMin", n); }
int SettingsManager::getTranscriptionNoteRangeMax() { return toInt (getSectionValue (transcriptionSection, "noteRangeMax"), 120); }
// The two ends of the range are stored independently, and neither setter compares them or moves
// the other end.
void SettingsManager::setTranscriptionNoteRangeMax (int n) { setSectionValue (transcriptionSection, "noteRangeMax", n); }
int SettingsManager::getTranscriptionScaleQuantize() { return toInt (getSectionValue (transcriptionSection, "scaleQuantize"), 1); }
void SettingsManager::setTranscriptionScaleQuantize (int id) { setSectionValue (transcriptionSection, "scaleQuantize", id); }
int SettingsManager::getTranscriptionNoteSensitivity() { return toInt (getSectionValue (transcriptionSection, "noteSensitivity"), 70); }
void SettingsManager::setTranscriptionNoteSensitivity (int p) { setSectionValue (transcriptionSection, "noteSensitivity", p); }

float SettingsManager::getTranscriptionSplitSensitivity (float defaultValue)
{
    return toFloat (getSectionValue (transcriptionSection, "splitSensitivity"), defaultValue);
}

// Stored without limits, unlike the separator ratio, and widened by fromFloat so that toFloat
// returns the same float.
void SettingsManager::setTranscriptionSplitSensitivity (float value)
{
    setSectionValue (transcriptionSection, "splitSensitivity", fromFloat (value));
}

// The caller supplies the fallback here, so this value has no default of its own in the store.
float SettingsManager::getTranscriptionMinDuration (float defaultValue)
{
    return toFloat (getSectionValue (transcriptionSection, "minDuration"), defaultValue);
}

void SettingsManager::setTranscriptionMinDuration (float value)
{
    setSectionValue (transcriptionSection, "minDuration", fromFloat (value));
}
