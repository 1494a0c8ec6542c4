/*
 * Turns the registered receivers into a small grid of clickable chips, and derives the chip texts
 * and names used to show them. setTargets() builds the entries with Master in front, layoutChips()
 * gives them bounds, and hitTestChip() and paint() both read those bounds, so clicks and drawing
 * agree. The selection is a key, not an index, so it survives a rebuild of the entries. A click
 * changes it and reports through onChange; setSelectedTarget() changes it silently.
 */
#include "ui/generations/ReceiverChips.h"

#include "ui/common/Painters.h"

#include <regex>

namespace
{
    // "Receiver", "Receiver ?" or "Receiver ??", any case: the names a chip replaces by the number.
    bool isWildcardReceiverName (const juce::String& trimmed)
    {
        return trimmed.isEmpty()
               || trimmed.matchesWildcard ("Receiver", true)
               || trimmed.matchesWildcard ("Receiver ?", true)
               || trimmed.matchesWildcard ("Receiver ??", true);
    }

    constexpr float chipSize = 20.0f;
    constexpr float chipPitch = 22.0f;
}

juce::String receiverChipLabel (const juce::String& label, int number)
{
    if (number == 0)
        return "MA";

    const auto name = label.trim();
    if (isWildcardReceiverName (name))
        return juce::String (number);

    // Takes the first two letters and skips digits, blanks and signs: "808 kick" gives "KI". A
    // name without letters, such as "42!", falls back to its first two characters, "42".
    juce::String letters;
    for (auto p = name.getCharPointer(); ! p.isEmpty() && letters.length() < 2; ++p)
        if (juce::CharacterFunctions::isLetter (*p))
            letters << juce::String::charToString (juce::CharacterFunctions::toUpperCase (*p));

    if (letters.isEmpty())
        letters = name.substring (0, 2).toUpperCase();

    return letters.isEmpty() ? juce::String (number) : letters;
}

bool isGenericReceiverName (const juce::String& name)
{
    const auto s = name.trim();
    if (s.isEmpty() || s == "Disconnected")
        return true;

    // The pattern is compiled once and must match the whole name: "Receiver 12" is generic,
    // "receiver 12" and "Receiver 12b" are not.
    static const std::regex generic ("^Receiver [0-9]+$", std::regex::ECMAScript);
    return std::regex_match (s.toStdString(), generic);
}

// A generic name on slotIndex 4 becomes "5", whatever number the name itself holds.
juce::String receiverDisplayLabel (const ReceiverInfo& receiver)
{
    const auto name = receiver.name.trim();
    return isGenericReceiverName (name) ? juce::String (receiver.slotIndex + 1) : name;
}

//==============================================================================
void ReceiverChips::setTargets (const juce::Array<ReceiverInfo>& receivers)
{
    entries.clear();
    entries.push_back ({ {}, "Master (track)", 0, {} });

    for (const auto& r : receivers)
        entries.push_back ({ r.uuid.trim(), r.name, r.slotIndex + 1, {} });

    layoutChips();
    repaint();
}

void ReceiverChips::setSelectedTarget (const juce::String& key)
{
    if (key == selectedKey)
        return;

    selectedKey = key;
    repaint();
}

void ReceiverChips::setUsedTargets (const std::set<juce::String>& targets)
{
    if (targets == usedTargets)
        return;

    usedTargets = targets;
    repaint();
}

int ReceiverChips::getPreferredWidth() const noexcept
{
    if (entries.empty())
        return 0;

    // Three chips end at 4 + 2 × 22 + 20 = 68, and 4 px on the right mirror the left margin: 3 ×
    // 22 + 6 = 72.
    return juce::jmin ((int) entries.size(), 3) * 22 + 6;
}

void ReceiverChips::layoutChips()
{
    const auto n = (int) entries.size();
    if (n == 0)
        return;

    // From four chips on, the block is centred as two rows (20 + 22 = 42 high), else as one. At
    // height 50 with five chips, top is 4 and index 4 lands at x = 26, y = 26.
    const auto top = n >= 4 ? ((float) getHeight() - 42.0f) / 2.0f
                            : ((float) getHeight() - 20.0f) / 2.0f;

    for (int i = 0; i < n; ++i)
        entries[(size_t) i].bounds = { 4.0f + (float) (i % 3) * chipPitch, top + (float) (i / 3) * chipPitch,
                                       chipSize, chipSize };
}

int ReceiverChips::hitTestChip (juce::Point<float> position) const
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& b = entries[i].bounds;
        // Right and bottom edges are excluded, and a point in the 2 px gap between chips hits
        // nothing.
        if (position.x >= b.getX() && position.y >= b.getY() && position.x < b.getRight() && position.y < b.getBottom())
            return (int) i;
    }

    return -1;
}

juce::String ReceiverChips::tooltipFor (const ReceiverChipEntry& entry)
{
    if (entry.number == 0)
        return "Route to Master";

    const auto name = entry.label.trim();
    if (isWildcardReceiverName (name))
        return "Route to Receiver #" + juce::String (entry.number);

    return "Route to " + name;
}

void ReceiverChips::updateTooltip (juce::Point<float> position)
{
    const auto index = hitTestChip (position);
    setTooltip (index < 0 ? juce::String() : tooltipFor (entries[(size_t) index]));
}

void ReceiverChips::mouseMove (const juce::MouseEvent& e)
{
    updateTooltip (e.position);
}

void ReceiverChips::mouseExit (const juce::MouseEvent&)
{
    setTooltip ({});
}

void ReceiverChips::mouseDown (const juce::MouseEvent& e)
{
    const auto index = hitTestChip (e.position);
    if (index < 0)
        return;

    const auto& key = entries[(size_t) index].key;
    if (key == selectedKey)
        return;

    selectedKey = key;
    repaint();

    // Passes selectedKey, not key: key refers into entries, which a handler calling setTargets()
    // would clear.
    if (onChange)
        onChange (selectedKey);
}

void ReceiverChips::paint (juce::Graphics& g)
{
    if (entries.empty())
    {
        g.setColour (juce::Colour (0xff5a5a5a));
        g.setFont (juce::Font (11.0f));
        g.drawText ("-", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // The height may have changed since setTargets() placed the chips, so they are placed again
    // before drawing.
    layoutChips();

    for (const auto& entry : entries)
    {
        const bool selected = entry.key == selectedKey;
        juce::Colour content;

        if (selected)
        {
            g.setColour (juce::Colour (0xffff8c00));
            g.fillRoundedRectangle (entry.bounds, 4.0f);
            content = juce::Colours::white;
        }
        else
        {
            g.setColour (juce::Colour (0xff2a2a2a));
            g.fillRoundedRectangle (entry.bounds, 4.0f);
            g.setColour (juce::Colour (0xff3a3a3a));
            g.drawRoundedRectangle (entry.bounds, 4.0f, 1.0f);
            content = juce::Colour (0xffe0e0e0);
        }

        if (entry.number == 0)
        {
            drawHomeIcon (g, entry.bounds, content, 1.2f);
        }
        else
        {
            g.setColour (content);
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.drawText (receiverChipLabel (entry.label, entry.number), entry.bounds.toNearestInt(),
                        juce::Justification::centred, false);
        }
    }
}
