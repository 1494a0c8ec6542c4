#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Puts a hosted plug-in's editor on screen and saves what the X server shows of it as a PNG.

    A hosted VST3 editor draws into its own X window embedded in the host's window, so neither
    createComponentSnapshot nor paintEntireComponent in the host can see its pixels; the picture
    is read back from the X server with XGetImage instead. Needs an X server (Xvfb will do) and a
    message loop that runs on the calling thread. Message thread.
*/
class EditorScreenshot
{
public:
    /** True when JUCE found at least one display. Opening an editor without one crashes. */
    static bool isDisplayAvailable();

    /** Opens the editor in a window, runs the message loop for delayMs, grabs and writes the PNG.
        The editor is closed again before this returns. */
    static juce::Result capture (juce::AudioPluginInstance& instance, int delayMs, const juce::File& pngFile,
                                 juce::Rectangle<int>& capturedArea);

    /** Grabs the whole screen (the editor and every window the plug-in opened) and writes the PNG. */
    static juce::Result saveScreen (const juce::File& pngFile, juce::Rectangle<int>& capturedArea);

    /** Grabs what the X server shows of an editor that is on the desktop and writes the PNG. */
    static juce::Result saveWindow (juce::Component& editor, const juce::File& pngFile, juce::Rectangle<int>& capturedArea);
};
