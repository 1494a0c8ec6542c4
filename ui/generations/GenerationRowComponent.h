#pragma once

#include "generator/Generation.h"
#include "ui/generations/GenerationRowOwner.h"
#include "ui/generations/IconTextButton.h"
#include "ui/generations/PianoRoll.h"
#include "ui/generations/ReceiverChips.h"
#include "ui/generations/Thumbnail.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the generations table: a 45 px band (details chevron, "Sel" box, routing chips in
    receiver mode, play/stop button, drag grip, thumbnail, trash, star, title) and, expanded to
    245 px, the generation's piano roll, "Duplicate", "Re-Use", "Regenerate" and an information
    box. The table keeps a pool of rows and rebinds them on every rebuild with setGeneration.

    A click on the play button plays or stops the generation (adds or removes its live clip in
    live mode); a click on the body arms it (and switches playback to it while something plays);
    the grip drags the loop region out as a MIDI file. Layout and painting are in
    GenerationRowComponent.cpp, the actions in GenerationRowActions.cpp.

    Message thread only. The bound generation is an element of the manager's list and valid only
    until the next rebuild; processor state shared with the audio thread is reached through the
    processor's locked copies and atomic flags.
*/
class GenerationRowComponent : public juce::Component,
                               public juce::SettableTooltipClient,
                               public juce::Timer
{
public:
    static constexpr int collapsedHeight = 45;
    static constexpr int expandedHeight = 245;

    explicit GenerationRowComponent (GenerationRowOwner& owner);
    ~GenerationRowComponent() override;

    /** Binds the row (null unbinds it). The roll and thumbnail are reloaded only when the
        generation is new to the row, so edits in the roll survive rebuilds. */
    void setGeneration (Generation* generation, int rowIndex, bool expanded);

    /** Restarts playhead tracking of the thumbnail and the roll. */
    void refreshPlaybackState();

    /** Computes the band's hit rectangles and the thumbnail's bounds; returns the title's x. */
    int layoutColumns (int width);

    /** True when the event lies on a column control or came from a child control. */
    bool isOverControl (const juce::MouseEvent& e) const;

    //==============================================================================
    // Actions (GenerationRowActions.cpp)

    void togglePlayback();
    void armForPlayback();
    void applyLoopRegion();
    void onReceiverChipChanged (const juce::String& key);
    /** Writes the loop region as a MIDI file into a fresh folder and starts an external drag.
        Returns the file written (the drag is started only with a display), or an empty File. */
    juce::File startFileDrag();
    void updateTooltip (juce::Point<int> position);

    /** -1, or the registry slot of the generation's receiver in receiver mode. */
    int getTargetSlot() const;

    /** True while the GEN engine plays, live or parallel engines exist, or a start is pending. */
    bool isBusy() const;

    /** Whether "Regenerate" is offered: a registered algorithm made it, it is not an original
        track, and a from-scratch generation still has its parameters. */
    bool canRegenerate() const;

    /** The sample rate the roll was loaded with (the generation's, or 44100). */
    double getRollSampleRate() const noexcept;

    /** Replaces the external drag (tests; no display there). */
    std::function<void (const juce::StringArray& files)> performExternalDrag;

    //==============================================================================
    // State, for the table and tests

    Generation* getGeneration() const noexcept { return generation; }
    const juce::String& getGenerationId() const noexcept { return generationId; }
    int getRowIndex() const noexcept { return rowIndex; }
    bool isChecked() const noexcept { return checked; }
    bool isPlaying() const noexcept { return playing; }
    float getFlashLevel() const noexcept { return flashLevel; }
    int getNoteCount() const noexcept { return noteCount; }
    double getDurationSeconds() const noexcept { return durationSeconds; }
    int getMinPitch() const noexcept { return minPitch; }
    int getMaxPitch() const noexcept { return maxPitch; }

    Thumbnail& getThumbnail() noexcept { return thumbnail; }
    PianoRoll& getPianoRoll() noexcept { return pianoRoll; }
    IconTextButton& getDuplicateButton() noexcept { return duplicateButton; }
    IconTextButton& getReuseButton() noexcept { return reuseButton; }
    IconTextButton& getRegenerateButton() noexcept { return regenerateButton; }
    ReceiverChips& getReceiverChips() noexcept { return receiverChips; }

    juce::Rectangle<int> getDetailsToggleArea() const noexcept { return detailsToggleArea; }
    juce::Rectangle<int> getSelectArea() const noexcept { return selectArea; }
    juce::Rectangle<int> getPlayArea() const noexcept { return playArea; }
    juce::Rectangle<int> getDragArea() const noexcept { return dragArea; }
    juce::Rectangle<int> getDeleteArea() const noexcept { return deleteArea; }
    juce::Rectangle<int> getFavouriteArea() const noexcept { return favouriteArea; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    /** Whether the title (type and file name) is shortened to fit its area; its tooltip then shows it whole. */
    bool isTitleCut() const;

    /** The information box's lines (label, value) as paint draws them. */
    juce::StringPairArray getDetailLines() const;
    juce::StringArray getDetailLabels() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Copy of the bound generation's id, the row's identity across rebuilds. The table empties it
        to make the next binding reload the roll and the thumbnail. */
    juce::String generationId;

private:
    struct DetailLine
    {
        juce::String label, value;
        juce::uint32 valueColour;
    };

    std::vector<DetailLine> buildDetailLines() const;
    void paintPlayButton (juce::Graphics& g) const;
    void paintDetails (juce::Graphics& g) const;
    void startPlayingPulse();
    void toggleSelection();
    void toggleFavourite();
    void deleteGeneration();
    int slotForKey (const juce::String& key) const;

    GenerationRowOwner& owner;
    Generation* generation = nullptr;
    int rowIndex = -1;
    bool expanded = false;
    bool clickHandled = false;
    bool favourite = false;
    bool checked = false;
    bool deleteHovered = false, favouriteHovered = false;
    float flashLevel = 0.0f;
    bool playing = false;
    float pulsePhase = 0.0f;
    float pulseDirection = 1.0f;
    juce::String targetReceiverUuid;
    int noteCount = 0;
    double durationSeconds = 0.0;
    int minPitch = 127, maxPitch = 0;

    Thumbnail thumbnail;
    PianoRoll pianoRoll;
    IconTextButton duplicateButton, reuseButton, regenerateButton;
    ReceiverChips receiverChips;

    juce::Rectangle<int> detailsToggleArea, selectArea, playArea, dragArea, deleteArea, favouriteArea, titleArea;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationRowComponent)
};
