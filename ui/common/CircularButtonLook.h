#pragma once

#include <juce_graphics/juce_graphics.h>

/** The painting that the round input buttons (record, play/stop, create) share. Message thread. */
namespace CircularButtonLook
{
    /** The circle of a w by h button: centred, radius min(w, h) / 2 - 2, shrunk to 95 % while pressed. */
    juce::Rectangle<float> getCircle (int width, int height, bool pressed);

    /** The grey body of the play and create buttons: a vertical gradient around grey 38 (pressed),
        77 (hovered) or 42, and the faint white outline. */
    void paintGreyBody (juce::Graphics& g, juce::Rectangle<float> circle, bool hovered, bool pressed);

    /** The faint white outline of every round button. */
    void paintOutline (juce::Graphics& g, juce::Rectangle<float> circle);

    /** The orange ring that breathes inward by up to 2 pixels as pulse goes from 0 to 1. */
    void paintPulseRing (juce::Graphics& g, juce::Rectangle<float> circle, float pulse);

    /** The clamped breathing step of the play and create buttons: 0.08 per tick between 0 and 1. */
    void stepClampedPulse (float& pulse, float& direction);
}
