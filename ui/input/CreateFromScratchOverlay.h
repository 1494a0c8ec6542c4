#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ui/common/ChipSelector.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/PrimaryButton.h"
#include "ui/common/ToggleSwitch.h"

#include <functional>
#include <memory>
#include <vector>

/** Makes new material without any input: a melody from the melodic pattern library ("Melody"
    tab) or a chord progression from the chord-Markov builder ("Chords" tab), with a variation
    count of 1 to 8. Generate runs the builder at once, with the overlay's own random source, and
    hands the clips to onResults; the left panel makes the first one the input and adds them all
    as generations.

    The left panel creates it once, keeps it, opens it with show and closes it; the overlay
    animates its own height (currentHeight, towards fullHeight or 0) and asks its parent to lay
    out again on every step. Every option is stored at once in the settings store (groups
    "scratch_melody", "scratch_chord" and "scratch") and restored at construction.

    Message thread only; the 16 ms animation timer too.
*/
class CreateFromScratchOverlay : public juce::Component,
                                 public juce::Timer
{
public:
    /** One generated clip. */
    struct Result
    {
        juce::MidiBuffer midi;   // sample positions at sampleRate and tempo
        double tempo = 120.0;
        double sampleRate = 44100.0;
        double lengthSeconds = 0.0;   // bars × 4 × 60 / tempo
        juce::String name;            // e.g. "CMin House 4bars #2"
        juce::String source;          // "chord-markov" or "melody-pattern"
        juce::var parameters;         // the builder's inputs
    };

    /** The editor's look with smaller combo text, for the rhythm combo. */
    class SmallComboLookAndFeel : public MelvantaLookAndFeel
    {
    public:
        juce::Font getComboBoxFont (juce::ComboBox&) override { return juce::Font (11.0f); }
    };

    CreateFromScratchOverlay();
    ~CreateFromScratchOverlay() override;

    /** Assigned by the left panel; Generate does nothing while it is empty. */
    std::function<void (const std::vector<Result>&)> onResults;
    /** Assigned by the left panel: the close button and Escape ask it to close the overlay. */
    std::function<void()> onClose;

    /** Opens (or turns a closing animation around) at this tempo and sample rate
        (120 and 44100 when not positive). */
    void show (double newTempo, double newSampleRate);
    /** Asks onClose to close, or closes by itself when nobody listens. */
    void close();
    /** Animates the height to 0; hidden when it arrives. */
    void startClosing();

    /** Runs the current tab's builder and hands the clips to onResults. */
    void generate();

    int getCurrentHeight() const noexcept { return currentHeight; }
    int getTargetHeight() const noexcept { return targetHeight; }
    int getFullHeight() const noexcept { return fullHeight; }
    int getSelectedTab() const noexcept { return selectedTab; }

    juce::Rectangle<int> getMelodyTabArea() const noexcept { return melodyTabArea; }
    juce::Rectangle<int> getChordsTabArea() const noexcept { return chordsTabArea; }

    // Reached by tests and the window flow's layout probe.
    ChipSelector& getChordKeyChips() noexcept { return *chordKeyChips; }
    ChipSelector& getChordModeChips() noexcept { return *chordModeChips; }
    ChipSelector& getGenreChips() noexcept { return *genreChips; }
    ChipSelector& getMoodChips() noexcept { return *moodChips; }
    ChipSelector& getChordBarsChips() noexcept { return *chordBarsChips; }
    ChipSelector& getChordCountChips() noexcept { return *chordCountChips; }
    ChipSelector& getMelodyKeyChips() noexcept { return *melodyKeyChips; }
    ChipSelector& getMelodyModeChips() noexcept { return *melodyModeChips; }
    ChipSelector& getNoteLengthChips() noexcept { return *noteLengthChips; }
    ChipSelector& getPhraseChips() noexcept { return *phraseChips; }
    ChipSelector& getMelodyBarsChips() noexcept { return *melodyBarsChips; }
    ChipSelector& getMelodyCountChips() noexcept { return *melodyCountChips; }
    juce::ComboBox& getRhythmCombo() noexcept { return rhythmCombo; }
    ToggleSwitch& getVarySwitch() noexcept { return *varySwitch; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** The chord complexity of a genre index, reshaped by the mood's preference. */
    static juce::String complexityFor (int genreIndex, int moodIndex);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

private:
    void buildChordControls();
    void buildMelodyControls();
    void restoreSettings();
    void updateTabVisibility();
    void layoutContent();
    void selectTab (int tab);
    void startAnimation();
    std::vector<Result> generateChords();
    std::vector<Result> generateMelodies();
    double lengthSecondsFor (int bars) const;

    std::unique_ptr<ChipSelector> makeStoredChips (const char* group, const char* key, const juce::StringArray& options,
                                                   int initialIndex, int chipWidth);
    void styleOptionLabel (juce::Label& label, const juce::String& text, juce::Justification justification);

    int selectedTab = 0;
    double tempo = 120.0;
    double sampleRate = 44100.0;
    int hoveredTab = -1;

    std::unique_ptr<ChipSelector> chordKeyChips, chordModeChips, genreChips, moodChips, chordBarsChips, chordCountChips;
    SmallComboLookAndFeel smallComboLookAndFeel;
    juce::ComboBox rhythmCombo;
    std::unique_ptr<ToggleSwitch> varySwitch;
    juce::Label varyLabel;
    juce::Label chordKeyLabel, chordModeLabel, genreLabel, moodLabel, chordBarsLabel, rhythmLabel;

    std::unique_ptr<ChipSelector> melodyKeyChips, melodyModeChips, noteLengthChips, phraseChips, melodyBarsChips,
        melodyCountChips;
    juce::Label melodyKeyLabel, melodyModeLabel, noteLengthLabel, phraseLabel, melodyBarsLabel;

    std::unique_ptr<PrimaryButton> generateButton;
    juce::Label titleLabel;
    juce::TextButton closeButton { "X" };
    juce::Random random;
    juce::Component content;
    juce::Viewport viewport;
    int contentHeight = 0;
    int currentHeight = 0;
    int targetHeight = 0;
    juce::Rectangle<int> melodyTabArea, chordsTabArea;
    int fullHeight = 270;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreateFromScratchOverlay)
};
