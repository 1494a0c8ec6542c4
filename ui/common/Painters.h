#pragma once

#include <juce_graphics/juce_graphics.h>

/** Painters that give widgets the window's look outside any look-and-feel. Message thread. */

/** The body of the main action button (PrimaryButton): a blue gradient, its outline and the bold
    14-point text. Pressed wins over hovered; disabled is grey. */
void paintPrimaryButtonBackground (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                                   bool enabled, bool hovered, bool pressed);

/** A grip handle: six dots of diameter 4 in two columns and three rows, 6 pixels apart, centred
    on the bounds. */
void paintGripDots (juce::Graphics& g, juce::Rectangle<int> bounds);

/** A house outline (roof, walls, door) stroked into the area inset by 4 pixels; an area of 8 by 8
    or smaller draws nothing visible. Used by the home badge, the "+Master" icon and the
    generation views. */
void drawHomeIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float strokeWidth);
