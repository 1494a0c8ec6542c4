/*
 * Runs a stored MIDI file through an algorithm and adds the output to the generation history. The
 * path is showTestPatternMenu(), runTestPattern(), loadTestMidi() and, once the processor calls
 * back, onTestPatternGenerated(). A pattern is known by its index from 0 to 11, from which both
 * the file name and the menu text are derived. The menu and the processor answer later, so both
 * callbacks hold a SafePointer and do nothing when the panel is gone.
 */
#include "ui/generations/RightPanel.h"

#include "core/MidiFileReader.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "generator/GenerationManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "platform/ProductFolders.h"

#include <limits>
#include <memory>

// The test patterns: a developer aid of the right panel that runs stored MIDI files through
// shrinkexpand and adds what comes back to the history.

namespace
{
    struct Category
    {
        const char* menuText;
        const char* filePrefix;
    };

    // The order here fixes the index of each pattern. The number of entries times
    // patternsPerCategory has to equal numTestPatterns, or the index arithmetic would run past the
    // array or miss entries.
    constexpr Category categories[] = { { "Melody", "melody" }, { "Chords", "chords" }, { "Drums", "drums" }, { "Bass", "bass" } };
    constexpr int patternsPerCategory = 3;
}

// Index 7 gives 7 / 3 = 2, the drums, and 7 % 3 + 1 = 2, so "drums2.mid". The index is not checked
// here and must lie within 0 to 11.
juce::String RightPanel::testPatternFileName (int index)
{
    return juce::String (categories[index / patternsPerCategory].filePrefix) + juce::String (index % patternsPerCategory + 1) + ".mid";
}

juce::String RightPanel::testPatternMenuText (int index)
{
    return juce::String (categories[index / patternsPerCategory].menuText) + " " + juce::String (index % patternsPerCategory + 1);
}

juce::File RightPanel::getTestPatternFolder() const
{
    const auto fallback = platform::getProductFolder().getChildFile ("TestPatterns").getFullPathName();
    const auto path = SettingsManager::getInstance().getTestPatternFolder (fallback);
    // juce::File expects absolute paths, so a relative setting becomes the empty File, which the
    // menu and the loader treat as having no folder.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void RightPanel::checkTestPatternFolder()
{
    const auto folder = getTestPatternFolder();
    if (! folder.isDirectory())
        PluginLogger::getInstance().debug ("Test MIDI assets folder not found: " + folder.getFullPathName());
}

juce::PopupMenu RightPanel::buildTestPatternMenu() const
{
    const auto folder = getTestPatternFolder();
    juce::PopupMenu menu;

    for (int index = 0; index < numTestPatterns; ++index)
    {
        if (index % patternsPerCategory == 0 && index > 0)
            menu.addSeparator();

        const auto exists = folder != juce::File() && folder.getChildFile (testPatternFileName (index)).existsAsFile();
        // Item ids start at 1 because a popup menu reports 0 when it is dismissed;
        // showTestPatternMenu() subtracts the 1 again.
        menu.addItem (index + 1, testPatternMenuText (index), exists, false);
    }

    return menu;
}

void RightPanel::showTestPatternMenu()
{
    juce::Component::SafePointer<RightPanel> safeThis (this);
    buildTestPatternMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&testButton), [safeThis] (int result) {
        if (auto* panel = safeThis.getComponent(); panel != nullptr && result > 0)
            panel->runTestPattern (result - 1);
    });
}

juce::MidiBuffer RightPanel::loadTestMidi (const juce::String& fileName) const
{
    juce::MidiBuffer buffer;
    const auto folder = getTestPatternFolder();
    if (folder == juce::File() || fileName.isEmpty())
        return buffer;

    const auto file = folder.getChildFile (fileName);
    if (file.isDirectory())
        return buffer;

    auto read = MidiFileReader::read (file);
    if (! read.wasRead())
        return buffer;
    auto& midiFile = read.midi;

    // A time division of 0 would divide by zero in the conversion below.
    if (midiFile.getTimeFormat() == 0)
        return buffer;

    midiFile.convertTimestampTicksToSeconds();

    const auto preparedRate = processor->getPreparedSampleRate();
    // A rate of 0 would put all events at sample 0, so 44100 is used while the processor reports
    // none.
    const auto rate = preparedRate > 0.0 ? preparedRate : 44100.0;

    // Time stamps are in seconds by now: 1.5 s at 48000 becomes sample 72000. The range test comes
    // before the cast because converting a double beyond the range of int is undefined; such
    // events are dropped. The tracks merge into one buffer, which addEvent() keeps in time order.
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        if (const auto* track = midiFile.getTrack (t))
            for (const auto* holder : *track)
                if (const auto position = holder->message.getTimeStamp() * rate; position >= 0.0 && position <= (double) std::numeric_limits<int>::max())
                    buffer.addEvent (holder->message, (int) position);

    PluginLogger::getInstance().info ("RightPanel: Loaded test MIDI: " + fileName + ", events=" + juce::String (buffer.getNumEvents()));
    return buffer;
}

void RightPanel::runTestPattern (int index)
{
    if (index < 0 || index >= numTestPatterns)
        return;

    const auto fileName = testPatternFileName (index);
    const auto buffer = loadTestMidi (fileName);

    if (buffer.getNumEvents() == 0)
    {
        onTestPatternProblem ("Test Pattern Error", "Could not load test MIDI file: " + fileName);
        return;
    }

    // The juce::var built from this pointer in the call below takes over ownership by reference
    // counting, so there is no delete here.
    auto* parameters = new juce::DynamicObject();
    parameters->setProperty ("expansionFactor", "1.5x");

    PluginLogger::getInstance().info ("RightPanel: Running test pattern index " + juce::String (index) + " (" + fileName + ") through shrinkexpand");
    // Stays disabled until onTestPatternGenerated() runs, so the button cannot start a second
    // pattern meanwhile.
    testButton.setEnabled (false);

    juce::Component::SafePointer<RightPanel> safeThis (this);
    processor->runAlgorithms (
        buffer, juce::StringArray ("shrinkexpand"), juce::var (parameters),
        [safeThis] (juce::Array<Generation> generations, juce::StringArray) {
        if (auto* panel = safeThis.getComponent())
            panel->onTestPatternGenerated (std::move (generations));
        },
        this);
}

void RightPanel::onTestPatternGenerated (juce::Array<Generation> generations)
{
    testButton.setEnabled (true);
    PluginLogger::getInstance().info ("RightPanel: Test pattern generated " + juce::String (generations.size()) + " results");

    auto& manager = processor->getGenerationManager();
    for (const auto& generation : generations)
        manager.addGeneration (generation);

    if (generations.isEmpty())
        onTestPatternProblem ("Test Failed", "No output was generated from the test pattern.");
}
