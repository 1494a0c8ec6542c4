#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings window until the real one exists: a desktop window with a close button that
    names the tabs to come (General, AI, Transcription, Drum Mapping, About).

    The left panel owns it, so it never outlives the panel and the editor around it; closing it
    only hides it, and the next open shows the same window again. Without a display (tests,
    headless hosts) it is never put on the desktop. Message thread only.
*/
class SettingsWindowStandIn : public juce::DocumentWindow
{
public:
    /** Centred over parent when it is showing. */
    explicit SettingsWindowStandIn (juce::Component& parent);
    ~SettingsWindowStandIn() override;

    /** Makes it visible and brings it to the front with focus. */
    void open();

    void closeButtonPressed() override;

    static constexpr int defaultWidth = 520, defaultHeight = 420;

private:
    class Content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindowStandIn)
};
