#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** One named note range offered by the overlay. */
struct NoteRangePreset
{
    juce::String name;
    int lowNote = 0, highNote = 0;
};

/** Dims its parent and shows a panel to choose a MIDI note range: a bar with two draggable
    handles (kept an octave apart within 12..120) and up to four presets. "Done" or a press
    outside the panel hands the range to onDone; "×" and Escape close without it. The owner keeps
    it alive; it only detaches itself. Message thread only. */
class NoteRangeOverlay : public juce::Component
{
public:
    using DoneCallback = std::function<void (int lowNote, int highNote, int presetIndex)>;

    NoteRangeOverlay (int lowNote, int highNote, int presetIndex, juce::LookAndFeel* lookAndFeel, DoneCallback onDone,
                      const std::vector<NoteRangePreset>& presets);
    ~NoteRangeOverlay() override;

    DoneCallback onDone;

    /** Covers the parent and places the panel beside the anchor (centred without one). */
    void showOver (juce::Component* parent, juce::Component* anchor = nullptr);

    juce::Rectangle<int> panelBounds() const;

    int getLowNote() const noexcept { return lowNote; }
    int getHighNote() const noexcept { return highNote; }
    int getPresetIndex() const noexcept { return presetIndex; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton* getPresetButton (int index) noexcept { return presetButtons[index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void finish();
    float noteY (int note) const;

    int lowNote, highNote, presetIndex;
    std::vector<NoteRangePreset> presets;
    juce::Component::SafePointer<juce::Component> anchor;
    juce::TextButton closeButton { juce::String::fromUTF8 ("\xc3\x97") }, doneButton { "Done" };
    juce::OwnedArray<juce::TextButton> presetButtons;
    juce::Rectangle<int> barBounds, lowHandle, highHandle;
    bool draggingLow = false, draggingHigh = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteRangeOverlay)
};
