/*
 * Shows a help bubble over a parent component and closes itself by detaching from it. showFor
 * stores text and target, attaches and sizes the overlay, and so triggers resized, which has
 * layoutBubble compute the bubble and arrow that paint, the close button and the click test then
 * use. The target is held through a SafePointer, so it may be deleted while the overlay is up.
 */
#include "ui/common/MelvantaHelpOverlay.h"

#include "ui/common/DismissOverlay.h"
#include "ui/common/Palette.h"

MelvantaHelpOverlay::MelvantaHelpOverlay()
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);

    closeButton.onClick = [this] { dismissOverlay (*this); };
    addAndMakeVisible (closeButton);
}

MelvantaHelpOverlay::~MelvantaHelpOverlay() = default;

void MelvantaHelpOverlay::showFor (juce::Component& parent, juce::Component& newTarget, const juce::String& text)
{
    // Text and target are stored first, because setBounds below can call resized at once, and the
    // layout needs the new target.
    helpText = text;
    target = &newTarget;

    setVisible (true);
    parent.addAndMakeVisible (this);
    setBounds (parent.getLocalBounds());
    resized();   // the target may have changed while the size did not
    // Passing true also asks for keyboard focus, which keyPressed needs to receive Escape.
    toFront (true);
    repaint();
}

void MelvantaHelpOverlay::layoutBubble()
{
    auto* targetComponent = target.getComponent();

    if (targetComponent == nullptr)
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    // At most 420 x 520, less when the overlay is too small to leave 20 pixels on each side.
    const auto bubbleWidth = juce::jmin (w - 40, 420);
    const auto bubbleHeight = juce::jmin (h - 40, 520);

    // The target may sit deep inside the parent, so its bounds are converted to the overlay's
    // coordinates.
    const auto targetArea = getLocalArea (targetComponent, targetComponent->getLocalBounds());
    const auto targetBottom = targetArea.getBottom();
    const auto cx = targetArea.getX() + targetArea.getWidth() / 2;

    auto x = cx - bubbleWidth / 2;
    // Centres on the target but keeps 10 pixels from both sides. In an overlay 800 wide with a 420
    // bubble, a target centred at 100 gives -110, raised to 10; one centred at 750 gives 540,
    // lowered to 370.
    x = x < 10 ? 10 : juce::jmin (x, w - bubbleWidth - 10);

    auto y = targetBottom + 10;
    // At height 600 with a 520 bubble, a target bottom of 60 just fits (70 + 520 = 590); at 61 the
    // bubble is pinned to the lower edge instead and may cover the target, hence no arrow.
    const bool fitsBelow = y + bubbleHeight <= h - 10;

    if (! fitsBelow)
        y = h - bubbleHeight - 10;

    bubble = { x, y, bubbleWidth, bubbleHeight };
    arrow.clear();

    if (fitsBelow)
    {
        // On a bubble narrower than 40 pixels the left limit wins.
        const auto ax = juce::jmax (x + 20, juce::jmin (cx, x + bubbleWidth - 20));
        arrow.addTriangle ((float) (ax - 8), (float) y, (float) (ax + 8), (float) y,
                           (float) ax, (float) (targetBottom + 2));
    }
}

void MelvantaHelpOverlay::resized()
{
    layoutBubble();
    // Must follow layoutBubble, since the button sits in the bubble's top right corner.
    closeButton.setBounds (bubble.getX() + bubble.getWidth() - 28, bubble.getY() + 6, 22, 22);
}

void MelvantaHelpOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xaa000000));

    // If the target has been deleted only the dimming is painted; the overlay stays up until it is
    // dismissed.
    if (target.getComponent() == nullptr || bubble.isEmpty())
        return;

    const auto area = bubble.toFloat();

    g.setColour (juce::Colour (0x44000000));
    g.fillRoundedRectangle (area.getX() - 3.0f, area.getY() - 3.0f, juce::jmax (0.0f, area.getWidth() + 6.0f),
                            juce::jmax (0.0f, area.getHeight() + 6.0f), 8.0f);

    g.setColour (juce::Colour (Palette::argb::alertTop));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0x99ff8c00));
    g.drawRoundedRectangle (area, 6.0f, 1.5f);

    if (! arrow.isEmpty())
    {
        g.setColour (Palette::accent());
        g.fillPath (arrow);
    }

    g.setColour (Palette::primaryText());
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (helpText,
                      juce::Rectangle<int> (bubble.getX() + 16, bubble.getY() + 16,
                                            juce::jmax (0, bubble.getWidth() - 32), juce::jmax (0, bubble.getHeight() - 32)),
                      juce::Justification::topLeft, 50);
}

bool MelvantaHelpOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves other keys unhandled, so JUCE can offer them to the parent
    // components.
    if (! isPlainEscapeKey (key))
        return false;

    dismissOverlay (*this);
    return true;
}

void MelvantaHelpOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on the close button go to that child component and do not arrive here.
    if (! bubble.contains (e.getPosition()))
        dismissOverlay (*this);
}
