#pragma once

#include "ui/common/Palette.h"

#include <juce_graphics/juce_graphics.h>

/** Every colour the piano roll, the thumbnail and the icon text button paint with, in one place.

    The grounds, outlines, texts and the accent are the window's palette; the rest are the
    generation views' own shades (keys, notes, loop tints, chord colours). Plain constants: any
    thread.
*/
namespace GenerationViewColours
{
    // Grounds and outlines: the window's palette.
    constexpr juce::uint32 ground = Palette::argb::ground;            // 0xff1a1a1a
    constexpr juce::uint32 toolbar = Palette::argb::control;          // 0xff2a2a2a
    constexpr juce::uint32 buttonDown = Palette::argb::alertTop;      // 0xff242424
    constexpr juce::uint32 buttonHover = Palette::argb::hovered;      // 0xff353535
    constexpr juce::uint32 buttonNormal = Palette::argb::control;     // 0xff2a2a2a
    constexpr juce::uint32 buttonOutline = Palette::argb::outline;    // 0xff444444
    constexpr juce::uint32 iconOutline = Palette::argb::line;         // 0xff3a3a3a
    constexpr juce::uint32 buttonText = Palette::argb::primaryText;   // 0xffe8e8e8
    constexpr juce::uint32 labelText = Palette::argb::labelText;      // 0xffe0e0e0
    constexpr juce::uint32 accent = Palette::argb::accent;            // 0xffff8c00

    // Keyboard.
    constexpr juce::uint32 whiteKey = 0xff8a8a8a;
    constexpr juce::uint32 blackKey = 0xff000000;
    constexpr juce::uint32 blackKeyLight = 0xff5a5a5a;
    constexpr juce::uint32 blackKeyDark = 0xff0a0a0a;
    constexpr juce::uint32 compactBlackKey = 0xff2a2a2a;
    constexpr juce::uint32 pressedKey = 0x38ffffff;
    constexpr juce::uint32 keyLabel = 0xff1a1a1a;

    // Grid.
    constexpr juce::uint32 beatLine = 0xff2e2e2e;
    constexpr juce::uint32 barLine = 0xff3a3a3a;
    constexpr juce::uint32 barLabelGround = 0xff2a2a2a;

    // Notes.
    constexpr juce::uint32 note = 0xff4a9eff;
    constexpr juce::uint32 noteOutline = 0x4cffffff;
    constexpr juce::uint32 selectedOutline = 0xffffa63a;
    constexpr juce::uint32 auditionFlash = 0x8cffa63a;
    constexpr juce::uint32 auditionOutline = 0xe6ffffff;
    constexpr juce::uint32 noteName = 0xe6ffffff;

    // Loop region.
    constexpr juce::uint32 loopEdgeTint = 0x47ff8c00;
    constexpr juce::uint32 loopInnerTint = 0x08ff8c00;
    constexpr juce::uint32 loopCentreTint = 0x03ff8c00;
    constexpr juce::uint32 loopNarrowTint = 0x26ff8c00;
    constexpr juce::uint32 loopLine = 0x66ff8c00;
    constexpr juce::uint32 loopHandleEdge = 0xffc46b00;
    constexpr juce::uint32 outsideLoop = 0x80000000;

    // Chord lane.
    constexpr juce::uint32 chordColours[9] = { 0xff3d85c6, 0xffcc7a00, 0xff3d8b5c, 0xff7a4fa0, 0xff0e8a8a,
                                               0xffb85050, 0xff9a7a30, 0xff5a7abf, 0xff6a9a5a };
    constexpr juce::uint8 chordGroundAlpha = 0x1f;
    constexpr juce::uint32 boundaryHoverGlow = 0x26e0e0e0;
    constexpr juce::uint32 boundaryHover = 0xb2e0e0e0;
    constexpr juce::uint32 boundary = 0x66e0e0e0;
    constexpr juce::uint32 chordPill = 0x881a1a1a;
    constexpr juce::uint32 chordPillText = 0xd9ffffff;

    // Overlays and markers.
    constexpr juce::uint32 dropTint = 0x33ff8c00;
    constexpr juce::uint32 busyVeil = 0x80000000;
    constexpr juce::uint32 idleTip = 0x73e0e0e0;
    constexpr juce::uint32 recordingLine = 0xffff0000;
    constexpr juce::uint32 marqueeFill = 0x33ff8c00;
}
