/*
 * A placeholder settings window with painted content, created off the desktop and put there by
 * open() when a display exists. Closing hides it, so the same window serves the next open().
 */
#include "ui/input/SettingsWindowStandIn.h"

class SettingsWindowStandIn::Content : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff232323));
        g.setColour (juce::Colour (0xffe0e0e0));
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        auto area = getLocalBounds().reduced (20);
        g.drawText ("Settings", area.removeFromTop (28), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (0xff8a8a8a));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText ("General, AI, Transcription, Drum Mapping and About\nare not available yet.",
                          area, juce::Justification::topLeft, 4, 1.0f);
    }
};

namespace
{
    bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }
}

SettingsWindowStandIn::SettingsWindowStandIn (juce::Component& parent)
    : juce::DocumentWindow ("Melvanta Settings", juce::Colour (0xff1a1a1a), juce::DocumentWindow::closeButton,
                            false)
{
    setUsingNativeTitleBar (true);
    // The window owns and deletes the content; false keeps it from resizing to fit the content,
    // whose size is not set here.
    setContentOwned (new Content(), false);
    setSize (defaultWidth, defaultHeight);
    setResizable (false, false);

    if (parent.isShowing())
        centreAroundComponent (&parent, getWidth(), getHeight());
}

SettingsWindowStandIn::~SettingsWindowStandIn() = default;

void SettingsWindowStandIn::open()
{
    // A hidden window stays on the desktop, so reopening skips this step. Without a display it is
    // still marked visible, but toFront() is left out.
    if (! isOnDesktop() && hasDisplay())
        addToDesktop();

    setVisible (true);

    if (isOnDesktop())
        toFront (true);
}

void SettingsWindowStandIn::closeButtonPressed()
{
    setVisible (false);
}
