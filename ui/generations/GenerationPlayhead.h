#pragma once

class MelvantaAudioProcessor;

/** Where the processor's generation playback stands, for the thumbnails and generation piano
    rolls that draw a playhead. Message thread (the processor's queries are atomic reads).
*/

/** The normalised position 0..1 of whatever the processor plays: the GEN engine's progress with
    the target receiver's lag when it plays, else the first playing live or parallel engine in
    ascending slot order (no lag for the own output, the slot's receiver lag otherwise); -1 when
    nothing plays. */
float getGenerationPlayheadPosition (MelvantaAudioProcessor& processor);

/** True while the GEN engine plays or any live or parallel engine is in use. */
bool isGenerationPlaybackActive (MelvantaAudioProcessor& processor);
