/*
 * Lets the user edit a low and a high note with two handles on a vertical bar or with preset
 * buttons, then reports them through a callback. showOver() attaches and sizes the overlay, which
 * lays out the buttons around panelBounds(). paint() computes the bar and handle rectangles and
 * stores them, and the mouse handlers test against those, so a repaint must follow each range
 * change to keep the handles under the pointer. finish() reports the range before closing; the
 * close button and Escape skip the report.
 */
#include "ui/algorithms/NoteRangeOverlay.h"

#include "ui/common/DismissOverlay.h"
#include "ui/generations/CommonWidgets.h"

NoteRangeOverlay::NoteRangeOverlay (int low, int high, int preset, juce::LookAndFeel* lookAndFeel, DoneCallback done,
                                    const std::vector<NoteRangePreset>& presetsToOffer)
    : onDone (std::move (done)), lowNote (low), highNote (high), presetIndex (preset)
{
    // Presets beyond the fourth are dropped, because the button row has to fit the fixed panel
    // width.
    for (size_t i = 0; i < presetsToOffer.size() && i < 4; ++i)
        presets.push_back (presetsToOffer[i]);

    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);

    closeButton.setLookAndFeel (lookAndFeel);
    closeButton.onClick = [this] { dismissOverlay (*this); };
    addAndMakeVisible (closeButton);

    for (int i = 0; i < (int) presets.size(); ++i)
    {
        auto* button = presetButtons.add (new juce::TextButton (presets[(size_t) i].name));
        button->setLookAndFeel (lookAndFeel);
        button->setRadioGroupId (2001);
        button->setClickingTogglesState (true);
        // An index that matches no button leaves all of them unlit, and the low and high notes
        // passed in stand as they are.
        if (i == presetIndex)
            button->setToggleState (true, juce::dontSendNotification);
        // i is captured by value and stays valid because presets is not changed after
        // construction. The radio group turns the other buttons off.
        button->onClick = [this, i] {
            presetIndex = i;
            lowNote = presets[(size_t) i].lowNote;
            highNote = presets[(size_t) i].highNote;
            repaint();
        };
        addAndMakeVisible (button);
    }

    doneButton.setLookAndFeel (lookAndFeel);
    doneButton.onClick = [this] { finish(); };
    addAndMakeVisible (doneButton);
}

// The look-and-feel is borrowed and not deleted here. The buttons let go of it before they are
// destroyed as members.
NoteRangeOverlay::~NoteRangeOverlay()
{
    closeButton.setLookAndFeel (nullptr);
    doneButton.setLookAndFeel (nullptr);
    for (auto* button : presetButtons)
        button->setLookAndFeel (nullptr);
}

// The callback runs while the overlay is still showing and must not delete it, since the overlay
// is used again to dismiss itself.
void NoteRangeOverlay::finish()
{
    if (onDone)
        onDone (lowNote, highNote, presetIndex);
    dismissOverlay (*this);
}

void NoteRangeOverlay::showOver (juce::Component* parent, juce::Component* anchorToUse)
{
    if (parent == nullptr)
        return;

    // Set before setBounds() below, because the layout that it triggers asks panelBounds() for the
    // anchor. Held as a safe pointer: if the anchor is deleted, the panel falls back to the
    // centre.
    anchor = anchorToUse;
    std::vector<juce::TextButton*> buttons { &closeButton, &doneButton };
    for (auto* button : presetButtons)
        buttons.push_back (button);
    for (auto* button : buttons)
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2a2a));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3d3d3d));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe8e8e8));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffe8e8e8));
    }

    setVisible (true);
    parent->addAndMakeVisible (this);
    setBounds (parent->getLocalBounds());
    toFront (false);
    repaint();
}

// Computed afresh on each call, so layout, painting and hit tests agree. The panel is 280 by 380.
juce::Rectangle<int> NoteRangeOverlay::panelBounds() const
{
    const auto w = getWidth(), h = getHeight();
    if (auto* a = anchor.getComponent())
    {
        // The anchor may sit anywhere in the component tree, so its bounds are converted to this
        // overlay's coordinates. The limits keep a 10 pixel margin: with an overlay 800 wide and
        // an anchor ending at 700, x would be 710 and is pulled back to 510.
        const auto area = getLocalArea (a, a->getLocalBounds());
        auto x = area.getRight() + 10;
        x = x < 10 ? 10 : juce::jmin (x, w - 290);
        auto y = area.getY() - 50;
        y = y < 10 ? 10 : juce::jmin (y, h - 390);
        return { x, y, 280, 380 };
    }
    // Centres within a 40 pixel margin: at a width of 800, x is (720 - 280) / 2 + 40 = 260.
    return { (juce::jmax (0, w - 80) - 280) / 2 + 40, (juce::jmax (0, h - 80) - 380) / 2 + 40, 280, 380 };
}

void NoteRangeOverlay::resized()
{
    const auto panel = panelBounds();
    closeButton.setBounds (panel.getRight() - 30, panel.getY() + 8, 22, 22);
    const auto n = presetButtons.size();
    if (n > 0)
    {
        // Shares the width left after a 20 pixel inset and 5 pixel gaps. Four presets get (280 -
        // 20 - 35) / 4 = 56 pixels each. The check on n prevents a division by zero.
        const auto bw = (panel.getWidth() - 5 * n - 35) / n;
        for (int i = 0; i < n; ++i)
            presetButtons[i]->setBounds (panel.getX() + 20 + i * (bw + 5), panel.getY() + 45, bw, 28);
    }
    doneButton.setBounds (panel.getX() + panel.getWidth() / 2 - 40, panel.getBottom() - 45, 80, 30);
}

// Maps notes 12 to 120 linearly from the bottom of the bar to its top; note 66 lands halfway. It
// reads barBounds, so paint() has to set that first.
float NoteRangeOverlay::noteY (int note) const
{
    return (float) barBounds.getBottom() - (float) (note - 12) / 108.0f * (float) barBounds.getHeight();
}

void NoteRangeOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xaa000000));
    const auto panel = panelBounds();
    g.setColour (juce::Colour (0x44000000));
    g.fillRoundedRectangle (panel.expanded (3).toFloat(), 8.0f);
    g.setColour (juce::Colour (0xff242424));
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (juce::Colour (0x99ff8c00));
    g.drawRoundedRectangle (panel.toFloat(), 6.0f, 1.5f);

    const auto t1 = juce::jmin (panel.getHeight(), 40);
    g.setColour (juce::Colour (0xffe8e8e8));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("Define Note Range", panel.getX(), panel.getY(), panel.getWidth(), t1, juce::Justification::centred);

    const auto t2 = juce::jmin (panel.getHeight() - t1, 40);
    const auto barY = panel.getY() + t1 + t2 + 10;
    const auto rest = panel.getHeight() - t1 - t2;
    // With the 380 pixel panel, rest is 300 and the bar is 280 - 50 = 230 pixels high, which
    // leaves room for the Done button below.
    const auto barH = juce::jmax (0, rest - 20) - juce::jmin (50, juce::jmax (0, rest - 20));
    const auto cx = panel.getX() + 20 + juce::jmax (0, panel.getWidth() - 40) / 2;
    barBounds = { cx - 25, barY, 50, barH };
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRoundedRectangle (barBounds.toFloat(), 4.0f);

    const auto yLow = noteY (lowNote), yHigh = noteY (highNote);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d85c6), (float) cx, yLow,
                                             juce::Colour (0xff4a9eff), (float) cx, yHigh, false));
    g.fillRect (cx - 25, (int) yHigh, 50, (int) (yLow - yHigh));

    // Each handle is centred on its note's height and reaches 5 pixels past the bar on both sides.
    // These rectangles are also the grab areas for mouseDown().
    lowHandle = { cx - 30, (int) yLow - 6, 60, 12 };
    highHandle = { cx - 30, (int) yHigh - 6, 60, 12 };
    g.setColour (juce::Colour (0xffff8c00));
    g.fillRoundedRectangle (lowHandle.toFloat(), 3.0f);
    g.fillRoundedRectangle (highHandle.toFloat(), 3.0f);

    g.setColour (juce::Colour (0xffe8e8e8));
    g.setFont (juce::Font (12.0f));
    g.drawText ("High: " + midiNoteName (highNote), cx + 40, (int) yHigh - 8, 80, 16, juce::Justification::centredLeft);
    g.drawText ("Low: " + midiNoteName (lowNote), cx + 40, (int) yLow - 8, 80, 16, juce::Justification::centredLeft);

    g.setColour (juce::Colour (0xff5a5a5a));
    g.setFont (juce::Font (10.0f));
    for (int note = 12; note <= 120; note += 12)
        g.drawText (midiNoteName (note), cx - 63, (int) noteY (note) - 6, 30, 12,
                    juce::Justification::centredRight);
}

void NoteRangeOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    if (! panelBounds().contains (position))
    {
        finish();
        return;
    }

    // The high handle is tested first, so it wins where both overlap. An octave spans about 25
    // pixels and a handle 12, so that takes a range narrower than an octave.
    if (highHandle.contains (position))
        draggingHigh = true;
    else if (lowHandle.contains (position))
        draggingLow = true;
}

void NoteRangeOverlay::mouseDrag (const juce::MouseEvent& e)
{
    // A bar height of zero means that nothing has been painted yet, and would be a division by
    // zero below.
    if (! (draggingLow || draggingHigh) || barBounds.getHeight() <= 0)
        return;

    // Inverse of noteY(): 115 pixels above the bottom of a 230 pixel bar is 0.5, giving note 66.
    // Positions beyond the bar are limited to its end notes.
    const auto fraction = (float) (barBounds.getBottom() - e.getPosition().y) / (float) barBounds.getHeight();
    const auto note = juce::jlimit (12, 120, (int) (fraction * 108.0f + 12.0f));

    // One past the last preset marks a custom range: 4 with four presets, 0 with none.
    presetIndex = (int) presets.size();
    for (auto* button : presetButtons)
        button->setToggleState (false, juce::dontSendNotification);

    // The dragged handle stops an octave short of the other and does not push it. With high at 60,
    // dragging low to 55 gives 48.
    if (draggingLow)
        lowNote = juce::jmin (highNote - 12, note);
    else
        highNote = juce::jmin (120, juce::jmax (lowNote + 12, note));
    repaint();
}

void NoteRangeOverlay::mouseUp (const juce::MouseEvent&)
{
    draggingLow = draggingHigh = false;
}

// Returns false for other keys, so they can still be handled elsewhere.
bool NoteRangeOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isPlainEscapeKey (key))
        return false;
    dismissOverlay (*this);
    return true;
}
