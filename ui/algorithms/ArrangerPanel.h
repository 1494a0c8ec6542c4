#pragma once

#include "registry/SharedRegistry.h"
#include "ui/common/ChipSelector.h"
#include "ui/common/MelvantaHelpOverlay.h"
#include "ui/common/PageScrolling.h"
#include "ui/common/PrimaryButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <condition_variable>
#include <memory>
#include <mutex>

class MelvantaAudioProcessor;
class PianoRoll;
struct Generation;

/** The "Band" tab: turns the input into a five-track band (the original, a companion of chords
    or melody, bass, motif and drums) as a loop or a song, routes each track to the receiver whose
    name fits its role, and regenerates one track of a band in place.

    The six choices are kept in the settings store under algorithms.arranger (written, never saved
    from here: they reach config.json with the store's next save). A user's click on an input-type
    chip stops the automatic detection for the life of the tab.

    Message thread, except the track regeneration job, which runs on a short-lived thread of its
    own with its own arranger and copies of what it needs; the tab waits for running jobs when it
    goes, so the processor (which outlives every editor) is there for them.
*/
class ArrangerPanel : public juce::Component
{
public:
    explicit ArrangerPanel (MelvantaAudioProcessor& processor);
    ~ArrangerPanel() override;

    /** The left panel's input roll; not owned; may stay null. */
    void setInputRoll (PianoRoll* roll) noexcept { inputRoll = roll; }

    PrimaryButton& getGenerateButton() noexcept { return *generateButton; }
    juce::Rectangle<int> getGenerateButtonBounds() const { return generateButton->getBounds(); }

    /** Unless the user chose the input type, takes it from the roll's chord lane: Melody when
        the lane is empty, Chords otherwise, without writing the setting. */
    void autoDetectInputType();

    /** The Generate press: checks the input, builds the parameter object and starts the run. */
    void generate();

    /** The run's tracks: selects them for play, sets their loop end, routes, stores, arms the first. */
    void handleResults (juce::Array<Generation> results, const juce::StringArray& failures = {});

    /** Sets each non-original track's receiver from the registered receivers' names. */
    void autoRouteTracks (juce::Array<Generation>& tracks);

    /** Makes the track of one band generation again and replaces its MIDI in place; returns at once. */
    void regenerateTrack (const juce::String& generationId);

    /** The arranger's parameter object from the tab's choices and the input roll. */
    juce::var buildParameterObject() const;

    //==============================================================================
    /** Loop bars: at least 1, the loop length in 4/4 bars at the tempo, rounded to the nearest
        (halves to the even neighbour). */
    static int barsForLoop (double loopSeconds, double tempo);

    /** The loop end of band tracks in seconds: bars of four beats at the tempo (120 when the
        tempo is not above 0). */
    static double loopEndForBars (int bars, double tempo);

    /** Whether a track of this display type goes to a receiver of this name (role words). */
    static bool trackFitsReceiver (const juce::String& trackType, const juce::String& receiverName);

    /** The track name of a band generation's display type ("Band: Bass" gives "Bass"); empty
        when it has no "Band: " (any case). */
    static juce::String trackNameOf (const juce::String& displayType);

    static juce::String helpText();

    //==============================================================================
    bool isMelodyInput() const noexcept { return melodyInput; }
    bool isInputTypeChosenByUser() const noexcept { return inputTypeChosenByUser; }
    ChipSelector& getInputTypeSelector() noexcept { return *inputTypeSelector; }
    ChipSelector& getGenreSelector() noexcept { return *genreSelector; }
    ChipSelector& getStructureSelector() noexcept { return *structureSelector; }
    ChipSelector& getEnergySelector() noexcept { return *energySelector; }
    ChipSelector& getChordPatternSelector() noexcept { return *chordPatternSelector; }
    ChipSelector& getBassPatternSelector() noexcept { return *bassPatternSelector; }
    juce::Label& getAutoDetectedLabel() noexcept { return autoDetectedLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    MelvantaHelpOverlay& getHelpOverlay() noexcept { return helpOverlay; }
    SharedRegistry& getRegistry() noexcept { return registry; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int minimumHeight = 380;

private:
    /** What the tab and its regeneration jobs share: the jobs count themselves in and out, and the
        tab's destructor waits for the count to reach 0. */
    struct JobTracker
    {
        std::mutex mutex;
        std::condition_variable allEnded;
        int running = 0;
    };

    void loadSettings();
    void onStructureChanged (int index);
    void setGenerateText();
    void selectQuietly (ChipSelector& selector, int index);
    void showHelp();
    void applyRegeneratedTrack (const juce::String& generationId, const juce::MidiBuffer& midi);

    MelvantaAudioProcessor& processor;
    PianoRoll* inputRoll = nullptr;
    bool melodyInput = false;
    bool inputTypeChosenByUser = false;

    juce::Label inputTypeLabel;
    std::unique_ptr<ChipSelector> inputTypeSelector;
    juce::Label autoDetectedLabel;
    juce::Label genreLabel;
    std::unique_ptr<ChipSelector> genreSelector;
    juce::Label structureLabel;
    std::unique_ptr<ChipSelector> structureSelector;
    juce::Label energyLabel;
    std::unique_ptr<ChipSelector> energySelector;
    juce::Label chordPatternLabel;
    std::unique_ptr<ChipSelector> chordPatternSelector;
    juce::Label bassPatternLabel;
    std::unique_ptr<ChipSelector> bassPatternSelector;
    juce::Label statusLabel;
    juce::TextButton helpButton { "?" };
    MelvantaHelpOverlay helpOverlay;
    std::unique_ptr<PrimaryButton> generateButton;
    SharedRegistry registry;   // its own client of the registry file, for routing by name
    int firstSeparatorY = 0, secondSeparatorY = 0;

    std::shared_ptr<JobTracker> jobs = std::make_shared<JobTracker>();

    StickyActionRow actionRow { *this, juce::Colour (0xff242424) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangerPanel)
};
