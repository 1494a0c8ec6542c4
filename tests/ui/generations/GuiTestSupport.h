#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

/** Helpers of the generation-view tests: synthetic mouse events, painting into images and small
    MIDI clips. Message thread (the tests' own thread). */
namespace guitest
{
    /** A mouse event on a component as JUCE would deliver it: position in the component's
        coordinates, the pressed buttons and modifier keys, and where the press began. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                        juce::Point<float> downPosition = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now,
                                 downPosition, now, clicks, position != downPosition);
    }

    inline juce::ModifierKeys leftButton (int extraModifiers = 0)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extraModifiers);
    }

    /** Presses at from, drags through each point and releases at the last one. */
    inline void dragMouse (juce::Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                           juce::ModifierKeys mods = leftButton())
    {
        component.mouseDown (mouseEvent (component, from, mods, from));
        auto last = from;
        for (const auto& p : path)
        {
            component.mouseDrag (mouseEvent (component, p, mods, from));
            last = p;
        }
        component.mouseUp (mouseEvent (component, last, mods, from));
    }

    /** The component and its children painted into an image of its size, with no display. */
    inline juce::Image paintToImage (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    /** True when the pixel's colour is close to the expected one in every channel. */
    inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
               && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
               && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
    }

    /** True when the pixel is clearly blue (the colour of unselected notes). */
    inline bool isBluish (juce::Colour c) { return c.getBlue() > c.getRed() + 40 && c.getBlue() > 90; }

    /** True when the pixel leans orange (the accent). */
    inline bool isOrangeish (juce::Colour c) { return c.getRed() > c.getBlue() + 60 && c.getRed() > 120; }

    struct TestNote
    {
        int pitch;
        double startSeconds;
        double lengthSeconds;   // below 0: no note-off
        int velocity = 100;
        int channel = 1;
    };

    /** A buffer of note-on/note-off pairs at sample positions of rate. */
    inline juce::MidiBuffer notesBuffer (std::initializer_list<TestNote> testNotes, double rate = 44100.0)
    {
        juce::MidiBuffer midi;
        for (const auto& n : testNotes)
        {
            midi.addEvent (juce::MidiMessage::noteOn (n.channel, n.pitch, (juce::uint8) n.velocity),
                           (int) std::lround (n.startSeconds * rate));
            if (n.lengthSeconds >= 0.0)
                midi.addEvent (juce::MidiMessage::noteOff (n.channel, n.pitch),
                               (int) std::lround ((n.startSeconds + n.lengthSeconds) * rate));
        }
        return midi;
    }
}
