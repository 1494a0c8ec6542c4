#pragma once

#include "core/MidiHistoryEntry.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/OneShotTimer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Recent Clips" overlay: a dimmed layer over the whole window with a panel of up to 20
    cards, one per entry of the MIDI input history (newest first). A card shows when the clip was
    made, a small note preview, the clip's name and a summary; clicking it hands the clip to the
    owner and closes the overlay. A two-step button clears the history.

    The owner keeps one overlay and shows it again and again; every show reloads the history.
    An entry whose file is missing or unreadable is drawn dimmed as "File missing" and cannot be
    chosen. Message thread only.
*/
class MidiHistoryOverlay : public juce::Component,
                           public juce::TooltipClient
{
public:
    MidiHistoryOverlay();
    ~MidiHistoryOverlay() override;

    /** Called with a clip's MIDI and its entry when a card is chosen, before the overlay closes. */
    std::function<void (const juce::MidiBuffer&, const MidiHistoryEntry&)> onClipSelected;

    /** Covers all of parent, reloads the history, lays out and takes the keyboard focus. */
    void show (juce::Component& parent);
    /** Reloads entries and clips from the settings store; no layout, no repaint. */
    void refreshEntries();
    /** Removes the overlay from its parent; the object stays for the next show. */
    void close();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Over a card whose name or info line is shortened: the name and the info line whole. */
    juce::String getTooltip() override;

    /** The card's badge text: the name, or its first 15 characters and "…" beyond 16. */
    static juce::String badgeLabel (const juce::String& name);
    /** "C3-G3 · 2.0bar · 12 notes". */
    static juce::String infoLine (const MidiHistoryEntry& entry);
    /** Each of red, green and blue becomes 255 − (255 − c) / 1.3, truncated. */
    static juce::Colour brightenForHover (juce::Colour colour);
    /** Draws a clip's notes into the area, time and pitch scaled to fit. */
    static void paintMidiPreview (juce::Graphics& g, juce::Rectangle<float> area, const juce::MidiBuffer& clip, double sampleRate);

    const juce::Array<MidiHistoryEntry>& getEntries() const noexcept { return entries; }
    const juce::Array<juce::MidiBuffer>& getClips() const noexcept { return clips; }
    bool isClipLoaded (int index) const { return clipLoaded[index]; }
    const juce::Array<juce::Rectangle<int>>& getCardBounds() const noexcept { return cardBounds; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    juce::Rectangle<int> getClearButtonBounds() const noexcept { return clearButtonBounds; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    bool isClearHovered() const noexcept { return clearHovered; }
    bool isClearConfirmPending() const noexcept { return clearConfirmPending; }

    static constexpr int clearConfirmMs = 2500;

private:
    void paintCard (juce::Graphics& g, int index, bool current, bool loaded, bool hovered, const juce::MidiBuffer& clip) const;
    void paintClearButton (juce::Graphics& g) const;
    bool clearButtonActive() const noexcept { return entries.size() >= 2; }

    juce::TextButton closeButton;
    MelvantaLookAndFeel closeButtonLookAndFeel;

    juce::Array<MidiHistoryEntry> entries;
    juce::Array<juce::MidiBuffer> clips;
    juce::Array<bool> clipLoaded;
    juce::Array<juce::Rectangle<int>> cardBounds;
    juce::Rectangle<int> panelBounds, clearButtonBounds;
    int hoveredIndex = -1;
    bool clearHovered = false;
    bool clearConfirmPending = false;
    OneShotTimer clearConfirmTimeout;
    juce::Image clearIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiHistoryOverlay)
};
