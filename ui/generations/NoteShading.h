#pragma once

#include <juce_graphics/juce_graphics.h>

/** The velocity shading that piano-roll notes and thumbnail bars share: a base colour whose HSB
    brightness follows the velocity (never below 0.3 of it), and a vertical gradient around a mid
    colour that louder notes make brighter. Any thread (pure functions).
*/
struct NoteShades
{
    juce::Colour top, mid, bottom;
};

/** The base colour with its brightness multiplied by velocity01 limited to 0.3..1 (capped at 1),
    fully opaque. */
juce::Colour velocityBaseColour (juce::Colour base, float velocity01);

/** mid = each RGB channel of base × (velocity01 × 0.5 + 0.5), truncated, opaque; top and bottom
    are mid with 30 added to or taken from each channel (within 0..255). */
NoteShades shadeForVelocity (juce::Colour base, float velocity01);

/** A vertical gradient from top at y0 through mid at 0.5 to bottom at y1 (at x). */
juce::ColourGradient makeNoteGradient (const NoteShades& shades, float x, float y0, float y1);
