#pragma once

/** The six switches applied to language-model replies (and to the input on the bypass path). */
struct PostProcessToggles
{
    bool quantize = true;
    bool clampPitch = true;
    bool enforceKey = true;
    bool limitPolyphony = true;
    bool clampDuration = true;
    bool trimToLength = true;
};
