/*
 * Draws and drives two small square controls, and supplies a playhead painter and note names. The
 * controls keep their look in flags: the mouse handlers set a flag and request a repaint, and
 * paint chooses the fill from it. Actions leave through callbacks that the owner assigns.
 */
#include "ui/generations/CommonWidgets.h"

#include "ui/common/Painters.h"
#include "ui/common/Palette.h"
#include "ui/common/WidgetCallbacks.h"

namespace commonwidgets
{
    namespace
    {
        constexpr float corner = 4.0f;

        juce::Rectangle<float> buttonFace (const juce::Component& c)
        {
            // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it
            // sharp: a width of 20 gives a face from 0.5 to 19.5. The lower bound of 0 stops an
            // unsized component from giving a negative size.
            return { 0.5f, 0.5f, (float) juce::jmax (c.getWidth() - 1, 0), (float) juce::jmax (c.getHeight() - 1, 0) };
        }

        void paintFace (juce::Graphics& g, const juce::Component& c, juce::Colour fill)
        {
            const auto face = buttonFace (c);
            g.setColour (fill);
            g.fillRoundedRectangle (face, corner);
            g.setColour (juce::Colour (Palette::argb::line));
            g.drawRoundedRectangle (face, corner, 1.0f);
        }
    }

    void IconButton::setIconImage (const juce::Image& newIcon)
    {
        icon = newIcon;
        repaint();
    }

    void IconButton::paint (juce::Graphics& g)
    {
        paintFace (g, *this, juce::Colour (hovered ? Palette::argb::hovered : Palette::argb::control));

        // Leaves two pixels free on each side of the face: a width of 24 gives 23 - 4 = 19 for the
        // icon. Without a valid image the bare face remains.
        if (icon.isValid())
            g.drawImageWithin (icon, 2, 2, juce::jmax (0, juce::jmax (getWidth() - 1, 0) - 4),
                               juce::jmax (0, juce::jmax (getHeight() - 1, 0) - 4), juce::RectanglePlacement::centred);
    }

    void IconButton::mouseEnter (const juce::MouseEvent&)
    {
        hovered = true;
        repaint();
    }
    void IconButton::mouseExit (const juce::MouseEvent&)
    {
        hovered = false;
        repaint();
    }
    // The click goes out on the press, so releasing elsewhere does not cancel it.
    void IconButton::mouseDown (const juce::MouseEvent&) { callOnClick (*this); }
    void IconButton::mouseDoubleClick (const juce::MouseEvent&) { callOnDoubleClick (*this); }

    void DragHandleButton::paint (juce::Graphics& g)
    {
        // The pressed colour wins over the hover colour, since both flags are usually set during a
        // press.
        paintFace (g, *this, juce::Colour (pressed ? Palette::argb::accent : (hovered ? Palette::argb::hovered : Palette::argb::control)));
        paintGripDots (g, getLocalBounds());
    }

    void DragHandleButton::mouseEnter (const juce::MouseEvent&)
    {
        hovered = true;
        repaint();
    }
    void DragHandleButton::mouseExit (const juce::MouseEvent&)
    {
        hovered = false;
        repaint();
    }

    void DragHandleButton::mouseDown (const juce::MouseEvent&)
    {
        pressed = true;
        dragStarted = false;
        repaint();
    }

    void DragHandleButton::mouseDrag (const juce::MouseEvent& e)
    {
        if (onDragStart && ! dragStarted && isBeyondDragThreshold (e))
        {
            // Set before the call, so drag events that arrive while onDragStart is still running
            // cannot start a second drag.
            dragStarted = true;
            onDragStart();
        }
    }

    void DragHandleButton::mouseUp (const juce::MouseEvent&)
    {
        pressed = false;
        dragStarted = false;
        repaint();
    }

    void paintPlayheadGlow (juce::Graphics& g, juce::Rectangle<float> area, float position, bool active)
    {
        // Restores the caller's clip on return. The clip itself is needed because the lines are
        // wider than the position they mark and would spill over the edge at 0 or 1.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area.getSmallestIntegerContainer());

        const auto px = area.getX() + area.getWidth() * position;
        const auto top = area.getY();
        const auto bottom = area.getBottom();
        const auto trail = active ? juce::Colour ((juce::uint8) 200, (juce::uint8) 255, (juce::uint8) 200)
                                  : juce::Colour ((juce::uint8) 255, (juce::uint8) 200, (juce::uint8) 150);

        for (int n = 7; n >= 0; --n)
        {
            const auto x = px - 3.0f * (float) n;
            if (x < area.getX())
                continue;

            g.setColour (trail.withAlpha ((1.0f - (float) n / 8.0f) * 0.4f));
            g.drawLine (x, top, x, bottom, 2.0f - 0.2f * (float) n);
        }

        // Two translucent lines, each 3 px wide and 1 px off centre, form a halo 5 px wide that is
        // denser in the middle.
        g.setColour (juce::Colour (active ? 0x4c96ff96 : 0x4cff9664));
        g.drawLine (px - 1.0f, top, px - 1.0f, bottom, 3.0f);
        g.drawLine (px + 1.0f, top, px + 1.0f, bottom, 3.0f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xf2));
        g.drawLine (px, top, px, bottom, 2.0f);
        g.setColour (juce::Colours::white);
        g.drawLine (px, top + 2.0f, px, bottom - 2.0f, 1.0f);
    }

    juce::String midiNoteName (int noteNumber)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // The second modulo keeps the index within 0..11 for negative numbers, where the C++
        // remainder is negative: -1 gives index 11. For 61 the index is 1 and the octave 5 - 2, so
        // "C#3".
        return juce::String (names[((noteNumber % 12) + 12) % 12]) + juce::String (noteNumber / 12 - 2);
    }
}
