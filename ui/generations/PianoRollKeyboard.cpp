/*
 * Paints the roll's fixed parts and, over its children, the overlays for a file drag and a running
 * transcription. paint fills the ground and toolbar, then gives the strip below toolbar and ruler
 * to one of two keyboard painters. The detailed painter hands over to the compact one when rows
 * get too thin, so a change to the compact look can show in both modes. Both spread the rows
 * evenly over the strip and highlight pressedKey, which the mouse handlers set and clear. The
 * overlays follow dragOver and transcribing, so code that changes these must also repaint.
 */
#include "ui/generations/PianoRoll.h"

#include "ui/generations/GenerationViewColours.h"

namespace
{
    namespace colours = GenerationViewColours;

    constexpr int keyboardTop = PianoRoll::toolbarHeight + PianoRoll::rulerHeight;
    constexpr int minFullKeyboardRowHeight = 4;

    bool isBlackKey (int pitch)
    {
        // C++ keeps the sign of the remainder, so 12 is added before the second one: -1 gives 11.
        // The painting code asks about pressedKey - 1, which is -1 for key 0.
        switch (((pitch % 12) + 12) % 12)
        {
            case 1:
            case 3:
            case 6:
            case 8:
            case 10: return true;
            default: return false;
        }
    }

    // These white keys have no black key directly above them, so their upper border needs a line
    // of its own.
    bool isEOrB (int pitch)
    {
        const auto pitchClass = ((pitch % 12) + 12) % 12;
        return pitchClass == 4 || pitchClass == 11;
    }

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }
}

//==============================================================================
// The roll: toolbar, keyboard, overlays

void PianoRoll::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (colour (colours::ground));
    g.setColour (colour (colours::toolbar));
    g.fillRect (0, 0, w, juce::jmin (h, toolbarHeight));

    const juce::Rectangle<int> keys (0, keyboardTop, juce::jmin (w, keyboardWidth), h - keyboardTop);
    if (! keys.isEmpty())
    {
        // The full keyboard counts semitones down from highestPitch. The compact one asks
        // getPitchForRow for each row, so it does not need neighbouring rows to be a semitone
        // apart.
        if (folded)
            paintCompactKeyboard (g, keys);
        else
            paintFullKeyboard (g, keys);
    }
}

void PianoRoll::paintOverChildren (juce::Graphics& g)
{
    // The overlays cover the whole roll, the scrolled content included, so they are drawn over
    // the children rather than under them.
    const int w = getWidth();
    const int h = getHeight();
    const auto overlayFont = juce::Font (18.0f, juce::Font::plain);

    if (dragOver)
    {
        g.fillAll (colour (colours::dropTint));
        g.setColour (colour (colours::accent));
        g.setFont (overlayFont);
        g.drawText ("Drop MIDI file: " + dragFileName, getLocalBounds(), juce::Justification::centred, true);

        juce::Path outline;
        // Set in 4 px from each edge, hence 8 px off the width and the height.
        outline.addRectangle (4.0f, 4.0f, (float) (w - 8), (float) (h - 8));
        juce::Path dashed;
        const float dashes[] = { 10.0f, 5.0f };
        juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.fillPath (dashed);
    }

    if (transcribing)
    {
        g.fillAll (colour (colours::busyVeil));
        g.setColour (colour (colours::accent));
        g.setFont (overlayFont);
        g.drawText ("Transcribing audio...", getLocalBounds(), juce::Justification::centred, true);
    }
}

void PianoRoll::paintFullKeyboard (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const int rows = getRowCount();
    if (rows <= 0)
        return;

    const float rowHeight = (float) area.getHeight() / (float) rows;
    // Half-width keys and separators need some height. For example, 37 rows on 111 px are 3 px
    // each and take this branch.
    if (rowHeight < (float) minFullKeyboardRowHeight)
    {
        paintCompactKeyboard (g, area);
        return;
    }

    const int top = area.getY();
    const int width = area.getWidth();
    // Row edges are truncated and each row ends where the next begins, so uneven heights leave no
    // gap: at 12.5 px the rows start at 0, 12 and 25. The last row runs to the area's bottom.
    const auto rowTop = [&] (int i) { return top + (int) ((float) i * rowHeight); };
    const auto rowBottom = [&] (int i) { return i == rows - 1 ? area.getBottom() : rowTop (i + 1); };
    const int half = width / 2;
    const int edge = juce::jmax (1, half * 3 / 16);

    g.setColour (colour (colours::whiteKey));
    g.fillRect (area);

    g.setColour (colour (colours::blackKey));
    // Two white keys with a black one between them meet at the middle of the black row. The black
    // key drawn later covers the left half of that line.
    for (int i = 0; i < rows; ++i)
    {
        const int pitch = highestPitch - i;
        if (isBlackKey (pitch))
            g.fillRect (0, rowTop (i) + (rowBottom (i) - rowTop (i)) / 2, width, 1);
        else if (isEOrB (pitch))
            g.fillRect (0, rowTop (i), width, 1);
    }

    for (int i = 0; i < rows; ++i)
    {
        if (! isBlackKey (highestPitch - i))
            continue;

        const int y = rowTop (i);
        const int rowHeightPx = rowBottom (i) - y;
        g.setColour (colour (colours::blackKey));
        g.fillRect (0, y, edge, rowHeightPx);
        g.setGradientFill (juce::ColourGradient (colour (colours::blackKeyLight), (float) edge, 0.0f,
                                                 colour (colours::blackKeyDark), (float) half, 0.0f, false));
        g.fillRect (edge, y, half - edge, rowHeightPx);
    }

    // Drawn over the finished keys, but before the labels and the frame, so these stay visible.
    const int pressedRow = pressedKey >= 0 ? getRowForPitch (pressedKey) : -1;
    if (pressedRow >= 0)
    {
        g.setColour (colour (colours::pressedKey));
        const int y = rowTop (pressedRow);
        const int bottom = rowBottom (pressedRow);

        if (isBlackKey (pressedKey))
        {
            g.fillRect (0, y, half, bottom - y);
        }
        else
        {
            g.fillRect (0, y, width, bottom - y);

            // The white key reaches under the neighbouring black keys up to their middle.
            if (pressedRow > 0 && isBlackKey (pressedKey + 1))
            {
                const int above = pressedRow - 1;
                // Only the right half is filled, since the left belongs to the black key. Of a 12
                // px row above, the lower 6 px are covered.
                const int centre = rowTop (above) + (rowBottom (above) - rowTop (above)) / 2;
                g.fillRect (half, centre, width - half, y - centre);
            }
            if (pressedRow < rows - 1 && isBlackKey (pressedKey - 1))
            {
                const int below = pressedRow + 1;
                const int centre = rowTop (below) + (rowBottom (below) - rowTop (below)) / 2;
                g.fillRect (half, bottom, width - half, centre - bottom);
            }
        }
    }

    if (rowHeight >= 12.0f)
    {
        g.setColour (colour (colours::keyLabel));
        g.setFont (juce::Font (rowHeight >= 16.0f ? 12.0f : 10.0f, juce::Font::plain));
        for (int i = 0; i < rows; ++i)
        {
            const int pitch = highestPitch - i;
            if (! isBlackKey (pitch))
                g.drawText (midiNoteName (pitch), half, rowTop (i), width - half, rowBottom (i) - rowTop (i),
                            juce::Justification::centred, false);
        }
    }

    g.setColour (colour (colours::blackKey));
    g.drawRect (area, 1);
}

// Draws each row on its own at full width, without half-length black keys, so the order of pitches
// does not matter. Black keys are labelled too.
void PianoRoll::paintCompactKeyboard (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const int rows = getRowCount();
    if (rows <= 0)
        return;

    const float rowHeight = (float) area.getHeight() / (float) rows;
    const auto width = (float) area.getWidth();
    const auto labelFont = juce::Font (rowHeight >= 16.0f ? 10.0f : 8.0f, juce::Font::plain);

    for (int i = 0; i < rows; ++i)
    {
        const int pitch = getPitchForRow (i);
        const float y = (float) area.getY() + (float) i * rowHeight;
        const juce::Rectangle<float> row (0.0f, y, width, rowHeight);

        g.setColour (colour (pitch == pressedKey ? colours::accent
                                                 : (isBlackKey (pitch) ? colours::compactBlackKey : colours::whiteKey)));
        g.fillRect (row);
        g.setColour (colour (colours::ground));
        // This line at the top of each row separates the keys; neighbouring white ones would
        // otherwise merge.
        g.fillRect (0.0f, y, width, 1.0f);

        if (rowHeight >= 12.0f)
        {
            g.setColour (colour (colours::buttonText));
            g.setFont (labelFont);
            g.drawText (midiNoteName (pitch), row, juce::Justification::centred, false);
        }
    }
}
