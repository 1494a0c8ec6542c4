#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class MelvantaReceiverProcessor;

/** The receiver's small fixed-size window: the product title with the receiver's two-letter chip,
    the editable name, up to nine name presets as clickable chips, and whether the receiver owns a
    registry slot and when MIDI last arrived. While all five slots belong to other receivers and
    this one has none, it shows the max-receivers view instead.

    The presets live per user in receiver_config.json in the product folder; they are loaded when
    the editor opens and saved after every change. A name the user picks becomes the processor's
    display name, which the processor writes into its slot.

    Message thread only. The timer polls the processor's atomics and its display name 30 times a
    second; nothing of the processor's state is kept here.
*/
class MelvantaReceiverEditor : public juce::AudioProcessorEditor,
                               private juce::Timer
{
public:
    explicit MelvantaReceiverEditor (MelvantaReceiverProcessor& processor);
    ~MelvantaReceiverEditor() override;

    /** Makes the window's look-and-feel. The plug-in installs the generator's, which lives above
        this library, so that both windows set their text in the same typeface; the editor makes
        it the default while it exists, as the generator's window does. Without one the window
        draws with JUCE's own look. */
    using LookFactory = std::unique_ptr<juce::LookAndFeel> (*)();
    static void setLookFactory (LookFactory factory) noexcept;

    /** The editor's colours, 32-bit ARGB. */
    struct Palette
    {
        static constexpr juce::uint32 background = 0xFF232323;
        static constexpr juce::uint32 text = 0xFFE8E8E8;
        static constexpr juce::uint32 accent = 0xFFFF8C00;
        static constexpr juce::uint32 outline = 0xFF3A3A3A;
        static constexpr juce::uint32 chipFill = 0xFF2A2A2A;
        static constexpr juce::uint32 otherChipText = 0xB2E8E8E8;
        static constexpr juce::uint32 currentChipText = 0xFFFFFFFF;
        static constexpr juce::uint32 currentDelete = 0x73FFFFFF;
        static constexpr juce::uint32 otherDelete = 0x40E8E8E8;
        static constexpr juce::uint32 connected = 0xFF4CAF50;
        static constexpr juce::uint32 connectedGlow = 0x4C4CAF50;
        static constexpr juce::uint32 disconnected = 0xFF5A5A5A;
        static constexpr float hintAlpha = 0.35f;
    };

    static constexpr int editorWidth = 280;
    static constexpr int editorHeight = 255;
    static constexpr int maxPresets = 9;
    static constexpr const char* meterCaption = "MIDI";

    /** One laid-out preset: the whole chip and, inside it, the delete area at its right end. */
    struct PresetChip
    {
        juce::String name;
        juce::Rectangle<float> bounds;
        juce::Rectangle<float> deleteBounds;
    };

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One tick of the 33 ms timer: the view follows the processor (public so that tests can tick
        it without a running message loop). */
    void timerCallback() override;

    /** A name that stands for "no name given": blank, "Receiver", "Receiver ?", "Receiver ??"
        (any letter case; ? is any one character), or "Disconnected" exactly. */
    static bool isPlaceholderReceiverName (const juce::String& name);

    /** The chip letters: the first two letters of the display name, upper-cased (its first two
        characters when it has no letter); empty for a placeholder name. */
    juce::String getDisplayText() const;

    /** receiver_config.json in the product folder. */
    static juce::File getReceiverConfigFile();

    const juce::StringArray& getPresets() const noexcept { return presets; }
    const std::vector<PresetChip>& getChips() const noexcept { return chips; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    float getActivityLevel() const noexcept { return activityLevel; }

private:
    void refreshNameField();
    void onNameEditorChanged();
    void addPreset (const juce::String& name);
    void removePreset (int index);
    void loadPresets();
    void savePresets();
    void layoutChips();
    static float measureTextWidth (const juce::Font& font, const juce::String& text);
    void paintMaxReceiversOverlay (juce::Graphics& g);

    MelvantaReceiverProcessor& processor;
    std::unique_ptr<juce::LookAndFeel> look;   // before the children, which draw with it
    juce::Label nameLabel;
    std::vector<PresetChip> chips;
    juce::StringArray presets;
    float activityLevel = 0.0f;
    juce::int64 lastSeenMidiMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelvantaReceiverEditor)
};
