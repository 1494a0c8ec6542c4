/*
 * Covers its parent with a dimmed layer that shows recent MIDI clips as a grid of cards, and
 * passes the clicked one to onClipSelected. refreshEntries reads the history into arrays that
 * share one index, resized turns the number of entries into panel and card rectangles, and
 * painting and mouse handling work from those. resized therefore has to follow refreshEntries, as
 * it does in show and after clearing. Closing only detaches the overlay from its parent. Clearing
 * the history takes a second click within a time limit.
 */
#include "ui/generations/MidiHistoryOverlay.h"

#include "GenerationViewIcons.h"
#include "core/SettingsManager.h"
#include "ui/generations/CommonWidgets.h"

#include <cmath>
#include <map>

namespace
{
    constexpr juce::uint32 dimColour = 0xaa000000;
    constexpr juce::uint32 textColour = 0xffe8e8e8;
    constexpr juce::uint32 accentColour = 0xffff8c00;
    constexpr juce::uint32 panelColour = 0xff242424;
    constexpr juce::uint32 shadowColour = 0x44000000;
    constexpr juce::uint32 cardColour = 0xff1a1a1a;
    constexpr juce::uint32 cardHoverColour = 0xff373737;
    constexpr juce::uint32 cardOutlineColour = 0xff3a3a3a;
    constexpr juce::uint32 noteColour = 0xff4a9eff;
    constexpr juce::uint32 red = 0xffff0000;

    constexpr int columnsPerRow = 5;
    // The pitch is the card size plus a 10 px gap: 130 + 10 across and 75 + 10 down.
    constexpr int cardPitch = 140, cardRowPitch = 85;
    constexpr int cardWidth = 130, cardHeight = 75;
    // Length the preview gives a note that has no note-off in the clip.
    constexpr double pendingNoteSeconds = 0.25;

    const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
}

MidiHistoryOverlay::MidiHistoryOverlay()
{
    setAlwaysOnTop (true);
    // Needed for keyPressed to receive Escape once show has grabbed the focus.
    setWantsKeyboardFocus (true);

    closeButton.setButtonText (juce::String::fromUTF8 ("\xc3\x97"));
    closeButton.setLookAndFeel (&closeButtonLookAndFeel);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    clearIcon = juce::ImageCache::getFromMemory (GenerationViewIcons::clear_history_png, GenerationViewIcons::clear_history_pngSize);
}

MidiHistoryOverlay::~MidiHistoryOverlay()
{
    // The button holds only a plain pointer to the look-and-feel member, so it is detached before
    // either of them is destroyed.
    closeButton.setLookAndFeel (nullptr);
}

//==============================================================================

void MidiHistoryOverlay::show (juce::Component& parent)
{
    // Adding a child does not hand over ownership, so whoever created the overlay keeps it alive.
    parent.addAndMakeVisible (this);
    setBounds (0, 0, parent.getWidth(), parent.getHeight());
    refreshEntries();
    // setBounds calls resized only when the size changes, and it ran before the entries were read;
    // this call lays the cards out for the new list.
    resized();
    // Keyboard focus can only be taken by a component that is actually on screen.
    if (isShowing())
        grabKeyboardFocus();
    repaint();
}

// Entry i, clip i and clipLoaded[i] describe the same card, so one item is added to each array per
// step, even for a clip that could not be read. An empty buffer counts as not loaded: its card is
// dimmed and cannot be picked.
void MidiHistoryOverlay::refreshEntries()
{
    auto& settings = SettingsManager::getInstance();
    entries = settings.getMidiHistory();
    clips.clearQuick();
    clipLoaded.clearQuick();

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto buffer = settings.loadMidiHistoryItem (i);
        clips.add (buffer);
        clipLoaded.add (! buffer.isEmpty());
    }
}

// Leaves the object and its lists in place, so show can attach it again; without a parent nothing
// happens.
void MidiHistoryOverlay::close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

//==============================================================================
// Layout

void MidiHistoryOverlay::resized()
{
    const auto n = entries.size();
    if (n == 0)
    {
        // An empty panel contains no point, so mouseDown treats a click anywhere as outside and
        // closes the overlay.
        panelBounds = {};
        return;
    }

    const auto w = getWidth(), h = getHeight();
    const auto columns = juce::jmin (n, columnsPerRow);
    // Rounds up, so a partly filled row counts: 7 entries give 5 columns and (7 + 4) / 5 = 2 rows,
    // hence a panel of 5 × 140 + 14 = 714 by 2 × 85 + 40 = 210.
    const auto rows = (n + columnsPerRow - 1) / columnsPerRow;
    const auto pw = columns * cardPitch + 14;
    const auto ph = rows * cardRowPitch + 40;
    const auto x = juce::jmax ((w - pw) / 2, 8);
    // The top is at 130 when that leaves 10 px free below; otherwise the panel moves up, but not
    // above 10. A 210 px panel starts at 130 in a height of 600, and at 300 − 210 − 10 = 80 in a
    // height of 300.
    const auto y = ph + 130 <= h - 10 ? 130 : juce::jmax (h - ph - 10, 10);

    panelBounds = { x, y, pw, ph };
    closeButton.setBounds (x + pw - 28, y + 6, 22, 22);
    clearButtonBounds = { x + pw - 54, y + 6, 22, 22 };

    cardBounds.clearQuick();
    // Fills row by row: with the panel at 143, 130, card 6 is column 1 of row 1 and starts at 143
    // + 12 + 140 = 295, 130 + 34 + 85 = 249.
    for (int i = 0; i < n; ++i)
        cardBounds.add ({ x + 12 + (i % columnsPerRow) * cardPitch, y + 34 + (i / columnsPerRow) * cardRowPitch, cardWidth, cardHeight });
}

//==============================================================================
// Texts

juce::String MidiHistoryOverlay::badgeLabel (const juce::String& name)
{
    // The result is at most 16 characters long: a 20 character name keeps its first 15 and gets
    // the ellipsis, while one of exactly 16 stays whole.
    return name.length() > 16 ? name.substring (0, 15) + ellipsis : name;
}

// Bars are shown with one decimal, so 2 bars and 12 notes end the line with "2.0bar · 12 notes".
juce::String MidiHistoryOverlay::infoLine (const MidiHistoryEntry& entry)
{
    const auto separator = " " + middleDot + " ";
    return midiNoteName (entry.minPitch) + "-" + midiNoteName (entry.maxPitch) + separator
           + juce::String (entry.durationBars, 1) + "bar" + separator + juce::String (entry.noteCount) + " notes";
}

// Gives a text only for a card whose name or info line is too long to show in full. The fonts and
// margins must match those in paintCard, or the tooltip appears for the wrong cards.
juce::String MidiHistoryOverlay::getTooltip()
{
    // Rejects the −1 that means no card, as well as an index left over from a longer list.
    if (! juce::isPositiveAndBelow (hoveredIndex, juce::jmin (entries.size(), cardBounds.size())))
        return {};

    // The card draws the name on a badge and the info line below it, both within the card.
    const auto& entry = entries.getReference (hoveredIndex);
    const auto room = (float) (cardBounds.getReference (hoveredIndex).getWidth() - 8);
    // The 8 px are the badge's own padding. On a 130 px card room is 122, so a name wider than 114
    // px gets the tooltip even if it has no more than 16 characters.
    const auto nameCut = badgeLabel (entry.name) != entry.name || juce::Font (11.0f).getStringWidthFloat (entry.name) + 8.0f > room;
    const auto infoCut = juce::Font (10.0f).getStringWidthFloat (infoLine (entry)) > room;
    return nameCut || infoCut ? entry.name + "\n" + infoLine (entry) : juce::String();
}

// Divides each channel's distance from white by 1.3 and keeps the alpha: 0x3a is 58, its distance
// 197 shrinks to 151, and the result is 104. White stays white.
juce::Colour MidiHistoryOverlay::brightenForHover (juce::Colour colour)
{
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255 - (int) ((255 - c) / 1.3)); };
    return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
}

//==============================================================================
// Painting

void MidiHistoryOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimColour));

    if (entries.isEmpty())
    {
        g.setColour (juce::Colour (textColour));
        g.setFont (juce::Font (16.0f));
        g.drawText ("No recordings yet", getLocalBounds(), juce::Justification::centred);
        return;
    }

    if (panelBounds.isEmpty())
        return;

    const auto panel = panelBounds.toFloat();
    g.setColour (juce::Colour (shadowColour));
    g.fillRoundedRectangle (panel.expanded (4.0f), 10.0f);
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (juce::Colour (accentColour).withAlpha (0.5f));
    g.drawRoundedRectangle (panel, 8.0f, 1.5f);

    const juce::Font titleFont (14.0f, juce::Font::bold);
    const juce::String title ("Recent Clips");
    g.setFont (titleFont);
    g.setColour (juce::Colour (textColour));
    g.drawText (title, panelBounds.getX() + 12, panelBounds.getY() + 8, 200, 20, juce::Justification::centredLeft, true);

    // Measured so that the faint caption starts 8 px after the title whatever width the font gives
    // it.
    const auto titleWidth = (int) std::ceil (titleFont.getStringWidthFloat (title));
    g.setFont (juce::Font (11.0f));
    g.setColour (juce::Colour (textColour).withAlpha (0.5f));
    g.drawText ("last 20", panelBounds.getX() + 12 + titleWidth + 8, panelBounds.getY() + 8, 80, 20, juce::Justification::centredLeft, true);

    if (clearButtonActive())
        paintClearButton (g);

    // Stops at the shorter of the two arrays, and the lookups below fall back to "not loaded" and
    // an empty clip, so lists of unequal length are not read past their end. Index 0 is drawn as
    // the current clip.
    for (int i = 0; i < cardBounds.size() && i < entries.size(); ++i)
    {
        const auto loaded = i < clipLoaded.size() && clipLoaded[i];
        const auto clip = i < clips.size() ? clips.getReference (i) : juce::MidiBuffer();
        paintCard (g, i, i == 0, loaded, i == hoveredIndex, clip);
    }
}

// A 75 px card splits into a 16 px header, a 40 px band for the preview with the name badge on it,
// and 19 px for the info line. A clip that is not loaded ends after the header and the "File
// missing" text. index must be valid in both cardBounds and entries.
void MidiHistoryOverlay::paintCard (juce::Graphics& g, int index, bool current, bool loaded, bool hovered, const juce::MidiBuffer& clip) const
{
    const auto card = cardBounds.getReference (index);
    const auto& entry = entries.getReference (index);
    const auto cx = card.getX(), cy = card.getY(), cw = card.getWidth(), ch = card.getHeight();

    // Hover changes nothing on a card that is not loaded, since clicking it has no effect either.
    const auto background = ! loaded ? juce::Colour (cardColour).withAlpha ((juce::uint8) 0x80)
                                     : juce::Colour (hovered ? cardHoverColour : cardColour);
    g.setColour (background);
    g.fillRoundedRectangle (card.toFloat(), 4.0f);

    auto border = juce::Colour (current ? accentColour : cardOutlineColour);
    if (hovered && loaded)
        border = brightenForHover (border);
    g.setColour (border);
    g.drawRoundedRectangle (card.toFloat(), 4.0f, current ? 2.0f : 1.0f);

    g.setFont (juce::Font (11.0f, current ? juce::Font::bold : juce::Font::plain));
    const juce::Rectangle<int> header (cx + 4, cy, juce::jmax (cw - 8, 0), juce::jmin (16, ch));
    if (current)
    {
        g.setColour (juce::Colour (accentColour));
        g.drawText ("Current", header, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (juce::Colour (textColour).withAlpha ((juce::uint8) 0xcc));
        g.drawText (juce::Time (entry.timestamp).formatted ("%H:%M"), header, juce::Justification::centredLeft, true);
    }

    const auto band = juce::jmin (ch - 16, 40);
    const juce::Rectangle<int> preview (cx + 3, cy + 16 + 2, juce::jmax (cw - 6, 0), juce::jmax (band - 4, 0));

    if (! loaded)
    {
        g.setFont (juce::Font (9.0f));
        g.setColour (juce::Colour (textColour).withAlpha ((juce::uint8) 0x66));
        g.drawText ("File missing", preview, juce::Justification::centred, true);
        return;
    }

    paintMidiPreview (g, preview.toFloat(), clip, entry.sampleRate);

    const juce::Font badgeFont (11.0f);
    const auto label = badgeLabel (entry.name);
    const auto bw = (int) std::ceil (badgeFont.getStringWidthFloat (label)) + 8;
    const juce::Rectangle<int> badge (preview.getX() + preview.getWidth() / 2 - bw / 2,
                                      preview.getY() + preview.getHeight() / 2 - 7, bw, 14);
    // Painted after the preview and half transparent, so the name stays readable while the notes
    // show through.
    g.setColour (juce::Colour (0x8c000000));
    g.fillRoundedRectangle (badge.toFloat(), 3.0f);
    g.setFont (badgeFont);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.drawText (label, badge, juce::Justification::centred, true);

    const auto infoTop = cy + 16 + band;
    const juce::Rectangle<int> info (cx + 4, infoTop, juce::jmax (cw - 8, 0), juce::jmax (0, cy + ch - infoTop));
    g.setFont (juce::Font (10.0f));
    g.setColour (juce::Colour (textColour).withAlpha ((juce::uint8) 0xb2));
    g.drawText (infoLine (entry), info, juce::Justification::centred, true);
}

// Shows three states: plain, hovered and waiting for the second click. Waiting takes precedence
// over hover for the background, the hint text and its colour.
void MidiHistoryOverlay::paintClearButton (juce::Graphics& g) const
{
    const auto area = clearButtonBounds;
    juce::Colour background (clearHovered ? 0xff353535 : 0xff2a2a2a);
    if (clearConfirmPending)
        background = juce::Colour (red).withAlpha ((juce::uint8) 0x99);

    g.setColour (background);
    g.fillRoundedRectangle (area.toFloat(), 4.0f);

    if (clearIcon.isValid())
    {
        const auto opaque = clearConfirmPending || clearHovered;
        // Affects the image drawn next and is set back to 1 afterwards.
        g.setOpacity (opaque ? 1.0f : (float) 0xcc / 255.0f);
        const juce::Rectangle<int> iconArea (area.getX() + 4, area.getY() + 4, juce::jmax (area.getWidth() - 8, 0), juce::jmax (area.getHeight() - 8, 0));
        g.drawImageWithin (clearIcon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity (1.0f);
    }

    if (clearHovered || clearConfirmPending)
    {
        const juce::String hint = clearConfirmPending ? "Click again to clear" : "Clear history (click twice)";
        const juce::Font font (10.0f);
        const auto bw = (int) std::ceil (font.getStringWidthFloat (hint)) + 8;
        // Sits left of the button with a 4 px gap, as wide as the measured text plus 8 px.
        const juce::Rectangle<int> box (area.getX() - bw - 4, area.getY() + 4, bw, 14);
        g.setColour (juce::Colour (0xf21a1a1a));
        g.fillRoundedRectangle (box.toFloat(), 3.0f);
        g.setFont (font);
        g.setColour (juce::Colour (clearConfirmPending ? red : textColour));
        g.drawText (hint, box, juce::Justification::centred, true);
    }
}

// Pairs note-ons with note-offs in one pass, then scales the notes to the area: time runs from 0
// to the end of the last note, pitch from two below the lowest note to two above the highest.
// sampleRate has to be the rate the clip's positions were recorded at, or the lengths given to
// unfinished notes are out of proportion.
void MidiHistoryOverlay::paintMidiPreview (juce::Graphics& g, juce::Rectangle<float> area, const juce::MidiBuffer& clip, double sampleRate)
{
    struct PreviewNote
    {
        int pitch;
        double start, duration;
        float velocity;
    };

    // Also turns away NaN; the rate is a divisor below.
    if (! (sampleRate > 0.0))
        return;

    // Holds at most one open note per note number, whatever the channel.
    std::map<int, std::pair<double, float>> pending;   // note number -> start, velocity
    juce::Array<PreviewNote> notes;
    int minPitch = 127, maxPitch = 0;
    double total = 0.0;

    for (const auto metadata : clip)
    {
        const auto m = metadata.getMessage();
        const auto time = metadata.samplePosition / sampleRate;

        // A note-on with velocity 0 is not a note-on for isNoteOn, so it falls through to
        // isNoteOff (true) and ends the note.
        if (m.isNoteOn())
        {
            pending[m.getNoteNumber()] = { time, m.getVelocity() / 127.0f };
            minPitch = juce::jmin (minPitch, m.getNoteNumber());
            maxPitch = juce::jmax (maxPitch, m.getNoteNumber());
        }
        else if (m.isNoteOff (true))
        {
            const auto it = pending.find (m.getNoteNumber());
            // A note-off without an open note, such as one whose start lies before the clip, is
            // ignored.
            if (it == pending.end())
                continue;
            notes.add ({ it->first, it->second.first, time - it->second.first, it->second.second });
            pending.erase (it);
            total = juce::jmax (total, time);
        }
    }

    // Notes still open at the end of the clip can lengthen the time span: one left on at 3.9 s
    // ends at 4.15 s.
    for (const auto& [pitch, on] : pending)
    {
        notes.add ({ pitch, on.first, pendingNoteSeconds, on.second });
        total = juce::jmax (total, on.first + pendingNoteSeconds);
    }

    // total divides the positions below, so a clip whose notes all start and end at 0 draws
    // nothing.
    if (notes.isEmpty() || ! (total > 0.0))
        return;

    // Pitches 60 to 72 give top 74, bottom 58 and range 16, which puts note 72 at 2 / 16 of the
    // height. The limits keep the span within MIDI's 0 to 127.
    const auto top = juce::jmin (maxPitch + 2, 127);
    const auto bottom = juce::jmax (minPitch - 2, 0);
    const auto range = top - bottom != 0 ? top - bottom : 1;

    for (const auto& n : notes)
    {
        // The floor of 0.4 keeps very soft notes visible against the dark card.
        const auto brightness = juce::jlimit (0.4f, 1.0f, n.velocity);
        g.setColour (juce::Colour (noteColour).withMultipliedBrightness (brightness));
        const auto x = area.getX() + (float) (n.start / total) * area.getWidth();
        // Half of the 3 px bar is taken off so that it is centred on its pitch.
        const auto y = area.getY() + (float) (top - n.pitch) / (float) range * area.getHeight() - 1.5f;
        const auto w = juce::jmax ((float) (n.duration / total) * area.getWidth(), 2.0f);
        g.fillRect (x, y, w, 3.0f);
    }
}

//==============================================================================
// Mouse and keys

void MidiHistoryOverlay::mouseMove (const juce::MouseEvent& e)
{
    // Cards do not overlap, so the first hit decides, and −1 stands for none. A repaint redraws
    // the whole overlay and is therefore requested only when the hovered card or the clear
    // button's state changes.
    const auto p = e.getPosition();
    auto hovered = -1;
    for (int i = 0; i < cardBounds.size(); ++i)
    {
        if (cardBounds.getReference (i).contains (p))
        {
            hovered = i;
            break;
        }
    }

    const auto overClear = clearButtonBounds.contains (p) && clearButtonActive();
    if (hovered != hoveredIndex || overClear != clearHovered)
    {
        hoveredIndex = hovered;
        clearHovered = overClear;
        repaint();
    }
}

void MidiHistoryOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Checked from the outside in: a click beside the panel closes, then the clear button is
    // tried, then the cards. A click on bare panel does nothing.
    const auto p = e.getPosition();

    if (! panelBounds.contains (p))
    {
        close();
        return;
    }

    if (clearButtonBounds.contains (p) && clearButtonActive())
    {
        if (clearConfirmPending)
        {
            SettingsManager::getInstance().clearMidiHistory();
            // Reset at once, so a timeout that still fires finds nothing pending. The emptied list
            // is then read back and laid out again.
            clearConfirmPending = false;
            refreshEntries();
            resized();
            repaint();
            return;
        }

        clearConfirmPending = true;
        repaint();

        // Without a second click within clearConfirmMs the button falls back to its normal state,
        // and the next click only asks again.
        clearConfirmTimeout.onFire = [this] {
            if (clearConfirmPending)
            {
                clearConfirmPending = false;
                repaint();
            }
        };
        clearConfirmTimeout.start (clearConfirmMs);
        return;
    }

    for (int i = 0; i < cardBounds.size() && i < entries.size(); ++i)
    {
        if (! cardBounds.getReference (i).contains (p))
            continue;

        if (i >= clipLoaded.size() || ! clipLoaded[i])
            return;   // a missing file: nothing to hand on, the overlay stays

        if (onClipSelected && i < clips.size())
        {
            // Copies, so the callback keeps valid objects even if it leads to refreshEntries,
            // which empties both arrays.
            const auto clip = clips.getReference (i);
            const auto entry = entries.getReference (i);
            onClipSelected (clip, entry);
        }
        // A click on a loaded card closes the overlay even when no callback is set.
        close();
        return;
    }
}

// Only a plain Escape closes; with Shift, Ctrl or Alt held, and for other keys, false lets the key
// be handled elsewhere.
bool MidiHistoryOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        close();
        return true;
    }
    return false;
}
