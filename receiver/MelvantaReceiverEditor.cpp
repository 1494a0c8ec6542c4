/*
 * Drives the receiver's window: an editable name, preset chips to pick one from, a connection
 * light and a meter for incoming MIDI. The processor holds the name; typing and chip clicks both
 * pass it to setDisplayName and then read it back through refreshNameField. The presets come from
 * a JSON file in the product folder and are saved after each addition or removal, whereupon
 * layoutChips rebuilds the rectangles that paint draws and mouseDown tests. A timer polls for new
 * MIDI and repaints. While the processor reports too many receivers, an overlay replaces the view
 * and clicks do nothing.
 */
#include "receiver/MelvantaReceiverEditor.h"

#include "core/OutsideJson.h"
#include "core/PluginLogger.h"
#include "platform/FileIO.h"
#include "platform/ProductFolders.h"
#include "receiver/MelvantaReceiverProcessor.h"

#include <algorithm>
#include <atomic>

namespace
{
    using Palette = MelvantaReceiverEditor::Palette;

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    const juce::StringArray& getDefaultPresets()
    {
        static const juce::StringArray defaults { "Arp", "Bass", "Chords", "Keys", "Lead", "Pad", "Pluck", "Strings", "Synth" };
        return defaults;
    }

    // Applies to typed names; names read from the preset file are not cut.
    constexpr int maxNameCharacters = 30;
    constexpr int timerIntervalMs = 33;

    // std::atomic takes only trivially copyable types, so a factory can be a plain function or a
    // captureless lambda, but not a std::function.
    std::atomic<MelvantaReceiverEditor::LookFactory> lookFactory { nullptr };

    /** The looks of the receiver windows open in this module, the newest last (message thread). */
    std::vector<juce::LookAndFeel*>& openLooks()
    {
        static std::vector<juce::LookAndFeel*> looks;
        return looks;
    }

    /** A preset is a name: text, or a number written as one. */
    bool isName (const juce::var& value)
    {
        return value.isString() || value.isInt() || value.isInt64() || value.isDouble();
    }
}

void MelvantaReceiverEditor::setLookFactory (LookFactory factory) noexcept
{
    lookFactory.store (factory);
}

MelvantaReceiverEditor::MelvantaReceiverEditor (MelvantaReceiverProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p)
{
    // JUCE picks typefaces through the process default look-and-feel.
    if (auto factory = lookFactory.load())
    {
        look = factory();
        // The list does not own the look; the destructor takes the pointer out before `look` goes
        // away.
        openLooks().push_back (look.get());
        setLookAndFeel (look.get());
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    }

    nameLabel.setComponentID ("nameLabel");
    nameLabel.setText ({}, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, colour (Palette::accent));
    nameLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, colour (Palette::accent));
    nameLabel.setColour (juce::Label::textWhenEditingColourId, colour (Palette::accent));
    nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, colour (Palette::background));
    nameLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    nameLabel.setJustificationType (juce::Justification::centred);
    // One click or a double click starts editing. The last argument keeps the typed text when the
    // focus is lost, so clicking elsewhere commits the name instead of discarding it.
    nameLabel.setEditable (true, true, false);
    nameLabel.onTextChange = [this] { onNameEditorChanged(); };
    addAndMakeVisible (nameLabel);

    loadPresets();
    refreshNameField();
    nameLabel.setVisible (! processor.shouldShowMaxReceivers());

    // Setting the size calls resized and through it layoutChips, so the presets have to be loaded
    // by now.
    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

MelvantaReceiverEditor::~MelvantaReceiverEditor()
{
    stopTimer();

    // The default passes to another receiver window that is still open, so that it keeps its typeface.
    if (look != nullptr)
    {
        auto& looks = openLooks();
        looks.erase (std::remove (looks.begin(), looks.end(), look.get()), looks.end());
        // Only the window whose look is the default passes it on. With A and then B open, closing
        // A leaves B's look in place, while closing B hands the default back to A. The entry was
        // erased above, so back() is never the look being destroyed.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == look.get())
            juce::LookAndFeel::setDefaultLookAndFeel (looks.empty() ? nullptr : looks.back());
    }
    // Detached here because `look` is destroyed after this body, and the component must not point
    // to it by then.
    setLookAndFeel (nullptr);
}

bool MelvantaReceiverEditor::isPlaceholderReceiverName (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || trimmed == "Disconnected")
        return true;

    for (const auto* pattern : { "Receiver", "Receiver ?", "Receiver ??" })
        if (trimmed.matchesWildcard (pattern, true))
            return true;

    return false;
}

juce::String MelvantaReceiverEditor::getDisplayText() const
{
    const auto name = processor.getDisplayName();
    if (isPlaceholderReceiverName (name))
        return {};

    const auto trimmed = name.trim();
    juce::String letters;

    // Takes the first two letters and skips everything else: "Bass" gives BA, "808 Kick" gives KI.
    // A name without letters falls back to its first two characters below, so "808" gives 80.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty() && letters.length() < 2; ++p)
        if (juce::CharacterFunctions::isLetter (*p))
            letters += juce::String::charToString (*p);

    if (letters.isEmpty())
        letters = trimmed.substring (0, 2);

    return letters.toUpperCase();
}

juce::File MelvantaReceiverEditor::getReceiverConfigFile()
{
    return platform::getProductFolder().getChildFile ("receiver_config.json");
}

void MelvantaReceiverEditor::refreshNameField()
{
    const auto name = processor.getDisplayName();
    // Without dontSendNotification the change would come back through onTextChange into
    // onNameEditorChanged. A placeholder leaves the field blank, which is what lets paint draw the
    // hint.
    nameLabel.setText (isPlaceholderReceiverName (name) ? juce::String() : name, juce::dontSendNotification);
    repaint();
}

void MelvantaReceiverEditor::onNameEditorChanged()
{
    const auto name = nameLabel.getText().substring (0, maxNameCharacters).trim();
    // An empty name is passed on too, so clearing the field clears the name at the processor. The
    // field is then refilled from the processor, not from the typed text.
    processor.setDisplayName (name);

    if (name.isNotEmpty() && ! isPlaceholderReceiverName (name))
        addPreset (name);

    refreshNameField();
}

void MelvantaReceiverEditor::addPreset (const juce::String& rawName)
{
    const auto name = rawName.trim();
    if (name.isEmpty() || isPlaceholderReceiverName (name))
        return;

    // Removing first moves a known name to the front instead of listing it twice. The comparison
    // minds case, so "bass" and "Bass" are two presets. When the list is full, the name at the end
    // drops out.
    presets.removeString (name, false);
    presets.insert (0, name);
    while (presets.size() > maxPresets)
        presets.remove (presets.size() - 1);

    savePresets();
    layoutChips();
    repaint();
}

void MelvantaReceiverEditor::removePreset (int index)
{
    // The index is that of a chip, which equals the preset's index because layoutChips adds the
    // chips in list order.
    if (! juce::isPositiveAndBelow (index, presets.size()))
        return;

    presets.remove (index);
    savePresets();
    layoutChips();
    repaint();
}

void MelvantaReceiverEditor::loadPresets()
{
    const auto file = getReceiverConfigFile();
    presets.clear();

    if (file.existsAsFile())
    {
        const auto parsed = OutsideJson::parse (file.loadFileAsString());
        // getProperty returns a temporary, but the array behind `list` stays alive because
        // `parsed` still refers to it. The size test counts accepted names, so skipped entries do
        // not use up places.
        if (const auto* list = parsed.getProperty ("presets", {}).getArray(); list != nullptr && parsed.isObject())
            for (int i = 0; i < list->size() && presets.size() < maxPresets; ++i)
            {
                // An object or a list would show as its address; null or true as a digit.
                if (const auto& value = list->getReference (i); isName (value))
                    presets.add (value.toString());
                else
                    PluginLogger::getInstance().info ("[MelvantaReceiverEditor] preset " + juce::String (i + 1) + " in "
                                                      + file.getFileName() + " is not a name, skipped: "
                                                      + juce::JSON::toString (value, true).substring (0, 40));
            }
    }

    // A missing file, unreadable JSON and an empty list all end here. Someone who removed every
    // preset therefore gets the defaults back when the window is next opened.
    if (presets.isEmpty())
        presets = getDefaultPresets();
}

void MelvantaReceiverEditor::savePresets()
{
    const auto file = getReceiverConfigFile();
    if (! platform::ensureFolderExists (file.getParentDirectory()))
        return;

    juce::Array<juce::var> list;
    for (const auto& preset : presets)
        list.add (preset);

    auto object = std::make_unique<juce::DynamicObject>();
    // The object holds `presets` alone, so after a save the file carries nothing else; another
    // setting would have to be added here.
    object->setProperty ("presets", list);

    // JUCE writes multi-line JSON with two-space indents and CR LF line ends, as the file wants.
    const auto text = juce::JSON::toString (juce::var (object.release()), false) + "\r\n";
    // The byte count leaves out the terminating null, so the file ends with the line break.
    platform::replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

float MelvantaReceiverEditor::measureTextWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

// Lays the presets out in rows of three, each row centred by itself, so a short last row sits in
// the middle. Row tops are 27 apart (118, 145, 172), which leaves 5 between chips 22 high.
void MelvantaReceiverEditor::layoutChips()
{
    chips.clear();
    const juce::Font font (11.0f);
    constexpr float chipHeight = 22.0f, gap = 6.0f, deleteWidth = 20.0f;
    constexpr int chipsPerRow = 3;

    const auto numChips = juce::jmin (presets.size(), maxPresets);

    for (int rowStart = 0; rowStart < numChips; rowStart += chipsPerRow)
    {
        const auto rowEnd = juce::jmin (rowStart + chipsPerRow, numChips);
        const auto y = 118.0f + 27.0f * (float) (rowStart / chipsPerRow);

        std::vector<float> widths;
        // Gaps lie only between chips: text widths of 20, 28 and 18 give chips of 52, 60 and 50,
        // and with two gaps of 6 a row of 174. In a window 320 wide it would start at x = 73.
        float rowWidth = gap * (float) (rowEnd - rowStart - 1);
        for (int i = rowStart; i < rowEnd; ++i)
        {
            widths.push_back (measureTextWidth (font, presets[i]) + 32.0f);
            rowWidth += widths.back();
        }

        auto x = ((float) getWidth() - rowWidth) / 2.0f;
        for (int i = rowStart; i < rowEnd; ++i)
        {
            const auto width = widths[(size_t) (i - rowStart)];
            PresetChip chip;
            chip.name = presets[i];
            chip.bounds = { x, y, width, chipHeight };
            // The delete zone lies inside the chip, at its right end, and is paid for by the 32
            // added to the text width.
            chip.deleteBounds = { x + width - deleteWidth, y, deleteWidth, chipHeight };
            chips.push_back (chip);
            x += width + gap;
        }
    }
}

void MelvantaReceiverEditor::resized()
{
    // The same rectangle as the "Enter name..." hint in paint; the two have to move together.
    nameLabel.setBounds (16, 60, getWidth() - 32, 20);
    // Row positions depend on the window width, so they are worked out again.
    layoutChips();
}

void MelvantaReceiverEditor::mouseDown (const juce::MouseEvent& event)
{
    if (processor.shouldShowMaxReceivers())
        return;

    const auto position = event.position;

    for (size_t i = 0; i < chips.size(); ++i)
    {
        // Tested before the whole chip, which contains this zone and would otherwise swallow the
        // click.
        if (chips[i].deleteBounds.contains (position))
        {
            removePreset ((int) i);
            // removePreset has just rebuilt `chips`, so the loop must not go on with the old
            // positions.
            return;
        }

        if (chips[i].bounds.contains (position))
        {
            // Unlike a typed name, a picked preset keeps its place: addPreset is not called and
            // nothing is saved.
            processor.setDisplayName (chips[i].name);
            refreshNameField();
            return;
        }
    }
}

void MelvantaReceiverEditor::timerCallback()
{
    // The label is a child component and would be drawn on top of the overlay, so it has to be
    // hidden while that shows.
    nameLabel.setVisible (! processor.shouldShowMaxReceivers());

    const auto lastMidiMs = processor.getLastMidiReceivedMs();
    // Any change of the time stamp counts as new MIDI and refills the meter. Several messages
    // between two ticks light it just once.
    if (lastMidiMs != lastSeenMidiMs)
    {
        lastSeenMidiMs = lastMidiMs;
        activityLevel = 1.0f;
    }
    else
    {
        // Fades by a tenth per tick: from 1.0 it falls below 0.01 after 44 ticks, about 1.5
        // seconds, and is then set to exactly 0.
        activityLevel *= 0.9f;
        if (activityLevel < 0.01f)
            activityLevel = 0.0f;
    }

    repaint();
}

void MelvantaReceiverEditor::paint (juce::Graphics& g)
{
    if (processor.shouldShowMaxReceivers())
    {
        paintMaxReceiversOverlay (g);
        return;
    }

    const auto width = getWidth(), height = getHeight();
    const auto innerWidth = width - 32;
    const auto displayName = processor.getDisplayName().trim();

    g.fillAll (colour (Palette::background));

    g.setColour (colour (Palette::text));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    // Stops 65 short of the right margin, which leaves room for the two letters drawn in the same
    // band.
    g.drawText ("Melvanta Receiver", 16, 16, innerWidth - 65, 40, juce::Justification::centredLeft, true);

    if (const auto chipText = getDisplayText(); chipText.isNotEmpty())
    {
        g.setColour (colour (Palette::accent));
        g.setFont (juce::Font (36.0f, juce::Font::bold));
        g.drawText (chipText, 16, 16, innerWidth, 40, juce::Justification::centredRight, true);
    }

    g.setColour (colour (Palette::outline));
    g.drawHorizontalLine (80, 36.0f, (float) (width - 36));

    if (nameLabel.getText().isEmpty() && ! nameLabel.isBeingEdited())
    {
        g.setColour (colour (Palette::text).withAlpha (Palette::hintAlpha));
        g.setFont (juce::Font (14.0f, juce::Font::italic));
        g.drawText ("Enter name...", 16, 60, innerWidth, 20, juce::Justification::centred, true);
    }

    // The cast picks the withAlpha overload that runs from 0 to 255 instead of the float one from
    // 0 to 1; 0x59 is 89, about 35 % opaque.
    g.setColour (colour (Palette::text).withAlpha ((juce::uint8) 0x59));
    g.setFont (juce::Font (10.0f));
    g.drawText ("Click to rename.", 16, 84, innerWidth, 14, juce::Justification::centred, true);
    g.drawText ("First two letters shown as chip, e.g. BA for 'Bass'.", 16, 98, innerWidth, 14, juce::Justification::centred, true);

    for (const auto& chip : chips)
    {
        // Compared exactly, case included, with the processor's trimmed name; a name that is not
        // among the presets highlights no chip.
        const auto isCurrent = chip.name == displayName;

        if (isCurrent)
        {
            g.setColour (colour (Palette::accent));
            g.fillRoundedRectangle (chip.bounds, 11.0f);
        }
        else
        {
            g.setColour (colour (Palette::chipFill));
            g.fillRoundedRectangle (chip.bounds, 11.0f);
            g.setColour (colour (Palette::outline));
            g.drawRoundedRectangle (chip.bounds, 11.0f, 1.0f);
        }

        g.setColour (colour (isCurrent ? Palette::currentChipText : Palette::otherChipText));
        g.setFont (juce::Font (11.0f, isCurrent ? juce::Font::bold : juce::Font::plain));
        // Trimming 18 of the 32 spare pixels keeps the name clear of the cross and still leaves 14
        // more than its measured width.
        g.drawText (chip.name, chip.bounds.withTrimmedRight (18.0f), juce::Justification::centred, true);

        g.setColour (colour (isCurrent ? Palette::currentDelete : Palette::otherDelete));
        g.setFont (juce::Font (9.0f));
        // U+00D7 is the multiplication sign, used as the delete cross and centred in the rectangle
        // mouseDown tests.
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x00D7), chip.deleteBounds, juce::Justification::centred, false);
    }

    g.setColour (colour (Palette::chipFill));
    g.drawHorizontalLine (height - 48, 16.0f, (float) (width - 16));

    const auto connected = processor.isConnected();
    if (connected)
    {
        g.setColour (colour (Palette::connectedGlow));
        // Drawn before the dot and around the same centre (x 23, 28 above the bottom), so 2 pixels
        // of glow show all round it.
        g.fillEllipse (16.0f, (float) (height - 35), 14.0f, 14.0f);
    }
    g.setColour (colour (connected ? Palette::connected : Palette::disconnected));
    g.fillEllipse (18.0f, (float) (height - 33), 10.0f, 10.0f);

    g.setColour (colour (connected ? Palette::text : Palette::disconnected));
    g.setFont (juce::Font (12.0f));
    g.drawText (connected ? "Connected" : "Disconnected", 36, height - 40, 85, 24, juce::Justification::centredLeft, true);

    // The meter lights as MIDI arrives; its caption says so.
    g.setColour (colour (Palette::otherChipText));
    g.setFont (juce::Font (10.0f));
    g.drawText (meterCaption, 129, height - 40, 28, 24, juce::Justification::centredLeft, true);

    // Starts 4 after the caption, which ends at 157, and ends at width - 16, in line with the
    // right margin: 161 + (width - 32 - 145).
    const juce::Rectangle<float> meter (161.0f, (float) (height - 32), (float) (innerWidth - 145), 8.0f);
    g.setColour (colour (Palette::chipFill));
    g.fillRoundedRectangle (meter, 4.0f);

    if (activityLevel > 0.01f)
    {
        // Length and opacity fade together: a full level gives alpha 204 over the whole meter,
        // half a level 102 over half of it.
        const auto alpha = (juce::uint8) juce::roundToInt (255.0f * 0.8f * activityLevel);
        g.setColour (colour (Palette::accent).withAlpha (alpha));
        g.fillRoundedRectangle (meter.withWidth (meter.getWidth() * activityLevel), 4.0f);
    }
}

void MelvantaReceiverEditor::paintMaxReceiversOverlay (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();

    g.fillAll (colour (Palette::background));

    g.setColour (colour (Palette::accent));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    // The number is plain text here and in the line below; the processor decides when the overlay
    // appears, so a changed limit means changing both texts.
    g.drawText ("Max 5 Receivers Reached", 20, 40, width - 40, 40, juce::Justification::centred, true);

    g.setColour (colour (Palette::otherChipText));
    g.setFont (juce::Font (12.0f));
    // The longer line is a little wider than the window at this size: squeeze it rather than cut it.
    g.drawFittedText ("Melvanta supports up to 5 Receivers per session.", 20, 88, width - 40, 18, juce::Justification::centred, 1, 0.8f);
    g.drawText ("Remove one to use this instance.", 20, 106, width - 40, 18, juce::Justification::centred, true);

    g.setColour (colour (Palette::disconnected));
    // The dot, its text and the line sit where paint puts them, so the bottom row stays still when
    // the view switches.
    g.fillEllipse (18.0f, (float) (height - 33), 10.0f, 10.0f);
    g.drawText ("Waiting for free slot...", 36, height - 40, width - 32 - 20, 24, juce::Justification::centredLeft, true);

    g.setColour (colour (Palette::chipFill));
    g.drawHorizontalLine (height - 48, 16.0f, (float) (width - 16));
}
