/*
 * Dims the component it covers and paints three numbered help sections joined by two arrows.
 * getSectionBounds turns the overlay's size and the two layout inputs into rectangles, and paint
 * derives the boxes and the arrow ends from them, so the drawing follows the panel's layout. The
 * inputs are plain fields that trigger no repaint, so they have to be written before the overlay
 * is painted. The close button, Escape and a mouse-down all end in dismissOverlay.
 */
#include "ui/common/WorkflowHelpOverlay.h"

#include "ui/common/DismissOverlay.h"
#include "ui/common/Palette.h"

const char* const WorkflowHelpOverlay::recordTitle = "RECORD / INPUT";
const char* const WorkflowHelpOverlay::configureTitle = "CONFIGURE";
const char* const WorkflowHelpOverlay::resultsTitle = "RESULTS";
const char* const WorkflowHelpOverlay::closeHint = "Click anywhere to close";

namespace
{
    const char* const recordBody =
        "This is the Master - your source material.\n\n"
        "REC button: Record MIDI from DAW or keyboard\n"
        "Or drag a MIDI file into the Piano Roll\n"
        "Or record audio (auto-transcribed to MIDI)\n"
        "Sparkle (+) button: Create from Scratch (no input needed)\n\n"
        "Piano Roll: View notes, delete notes, fold/unfold button,\n"
        "drag the looped region back to your DAW";

    const char* const configureBody =
        "Easy - Quick one-click transformations\n"
        "Pro - Pick transformation cards\n"
        "AI - Write natural language prompts\n"
        "ChordFit - Fit notes to chord progressions\n"
        "Band - Generate full band arrangements\n\n"
        "Select number of variations with 1-2-3-4 chips,\n"
        "then click Generate to create variations.";

    // The longest of the three bodies: 16 lines counting the blank ones, before any wrapping.
    const char* const resultsBody =
        "All generated variations appear in this panel.\n\n"
        "Receiver Plugin: Route variations to separate\n"
        "tracks in your DAW via Melvanta Receiver plugin\n\n"
        "Toggles:\n"
        "- Receiver Plugin: on/off communication with receiver\n"
        "- Sync: DAW sync on/off\n"
        "- + Master: Play Master input together with variation\n"
        "- Group by Source: Sort by Algorithm/LLM/ChordFit\n"
        "- Group by Receiver: Sort by receiver channel\n\n"
        "Buttons:\n"
        "- Play/Drag/Star/Export: Control each variation\n"
        "- Checkboxes: 'Play Selected' or 'Delete Selected'\n"
        "- Stop All: Stop playback and reset connections";

    // Later calls draw over earlier ones, so the translucent box has to come before the badge,
    // title and body.
    void paintSection (juce::Graphics& g, juce::Rectangle<int> r, const char* number, const char* title,
                       const char* body)
    {
        const auto area = r.toFloat();
        g.setColour (juce::Colour (0x66242424));
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (Palette::accent());
        g.drawRoundedRectangle (area, 8.0f, 2.0f);

        const juce::Rectangle<float> badge ((float) r.getX() + 12.0f, (float) r.getY() + 12.0f, 28.0f, 28.0f);
        // Uses the accent colour still set for the outline, so a setColour added in between would
        // change the badge as well.
        g.fillEllipse (badge);
        g.setColour (juce::Colour (Palette::argb::ground));
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (number, badge, juce::Justification::centred, false);

        g.setColour (Palette::primaryText());
        g.setFont (juce::Font (20.0f, juce::Font::bold));
        // Starts 8 pixels right of the badge, which ends at 12 + 28 = 40.
        g.drawText (title, juce::Rectangle<int> (r.getX() + 48, r.getY() + 10, juce::jmax (0, r.getWidth() - 48), 28),
                    juce::Justification::centredLeft, false);

        g.setColour (juce::Colour (0xcccccccc));
        g.setFont (juce::Font (15.0f));
        // The body starts 64 below the section's top and ends 16 above its bottom: a height of 280
        // leaves 280 - 32 - 48 = 200. A section under 80 high gets a height of 0 instead of a
        // negative one.
        g.drawFittedText (body,
                          juce::Rectangle<int> (r.getX() + 16, r.getY() + 64, juce::jmax (0, r.getWidth() - 32),
                                                juce::jmax (0, juce::jmax (0, r.getHeight() - 32) - 48)),
                          juce::Justification::topLeft, 20);
    }

    // Draws a downward arrow with its tip at `to`, in the colour the caller has set. The shaft
    // stops 10 short of the tip and the head is 12 high, so they overlap by 2 and leave no gap.
    void paintVerticalArrow (juce::Graphics& g, juce::Point<int> from, juce::Point<int> to)
    {
        const auto x = (from.x + to.x) / 2;
        g.fillRect (x - 1, from.y, 3, to.y - from.y - 10);

        juce::Path head;
        head.addTriangle ((float) (x - 8), (float) (to.y - 12), (float) (x + 8), (float) (to.y - 12),
                          (float) x, (float) to.y);
        g.fillPath (head);
    }

    // The same arrow turned to the right; ends at different heights give a level arrow at their
    // mean y.
    void paintHorizontalArrow (juce::Graphics& g, juce::Point<int> from, juce::Point<int> to)
    {
        const auto y = (from.y + to.y) / 2;
        g.fillRect (from.x, y - 1, to.x - from.x - 10, 3);

        juce::Path head;
        head.addTriangle ((float) (to.x - 12), (float) (y - 8), (float) (to.x - 12), (float) (y + 8),
                          (float) to.x, (float) y);
        g.fillPath (head);
    }
}

WorkflowHelpOverlay::WorkflowHelpOverlay()
{
    setAlwaysOnTop (true);
    // Only allows the overlay to take the focus; keyPressed gets Escape once the overlay or its
    // button has it.
    setWantsKeyboardFocus (true);

    closeButton.setLookAndFeel (&lookAndFeel);
    closeButton.onClick = [this] { dismissOverlay (*this); };
    addAndMakeVisible (closeButton);
}

WorkflowHelpOverlay::~WorkflowHelpOverlay()
{
    // Detaches the button before the look is destroyed, as JUCE expects of components that use a
    // look.
    closeButton.setLookAndFeel (nullptr);
}

juce::Rectangle<int> WorkflowHelpOverlay::getSectionBounds (int sectionIndex) const
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Integer arithmetic: a width of 1000 without a panel width splits at 550. The left sections
    // then run from 16 to 534 and section 3 starts at 566.
    const auto split = leftPanelWidth > 0 ? leftPanelWidth : w * 55 / 100;
    const auto leftWidth = split - 32;
    // Section 1 starts at 50, so an inputSectionBottom of 400 makes it 340 high and ends it at
    // 390, 10 above that edge; section 2 then starts at 420.
    const auto recordHeight = inputSectionBottom > 0 ? inputSectionBottom - 60 : 280;
    const auto configureTop = inputSectionBottom > 0 ? inputSectionBottom + 20 : 360;

    switch (sectionIndex)
    {
        case 1: return { 16, 50, leftWidth, recordHeight };
        // Sections 2 and 3 both end 36 above the overlay's bottom, which keeps them clear of the
        // closing hint's 30-pixel strip.
        case 2: return { 16, configureTop, leftWidth, h - configureTop - 36 };
        case 3: return { split + 16, 50, w - split - 32, h - 86 };
        default: jassertfalse; return {};   // sections are numbered 1 to 3
    }
}

void WorkflowHelpOverlay::resized()
{
    closeButton.setBounds (getWidth() - 36, 8, 28, 28);
}

void WorkflowHelpOverlay::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // An alpha of 0xbb is about 73 %, so the editor still shows through.
    g.fillAll (juce::Colour (0xbb000000));

    const auto record = getSectionBounds (1);
    const auto configure = getSectionBounds (2);
    const auto results = getSectionBounds (3);

    paintSection (g, record, "1", recordTitle, recordBody);
    paintSection (g, configure, "2", configureTitle, configureBody);
    paintSection (g, results, "3", resultsTitle, resultsBody);

    const auto leftWidth = record.getWidth();
    g.setColour (juce::Colour (Palette::argb::grey));
    // Runs from 5 below section 1 to 5 above section 2: by default from 280 + 55 = 335 to 360 - 5
    // = 355. The distance is also 20 when inputSectionBottom is set.
    paintVerticalArrow (g, { leftWidth / 2 + 16, record.getHeight() + 55 },
                        { leftWidth / 2 + 16, configure.getY() - 5 });
    // Lies in the 32-pixel gap before section 3: a split of 400 puts it from x 389 to 411.
    paintHorizontalArrow (g, { leftWidth + 21, configure.getY() + configure.getHeight() / 2 },
                          { results.getX() - 5, 50 + results.getHeight() / 2 });

    g.setColour (juce::Colour (0xaae8e8e8));
    g.setFont (juce::Font (12.0f));
    const auto hintHeight = juce::jmin (h, 30);
    g.drawText (closeHint, juce::Rectangle<int> (0, h - hintHeight, w, hintHeight), juce::Justification::centred, false);
}

bool WorkflowHelpOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets JUCE offer other keys to the parent components.
    if (! isPlainEscapeKey (key))
        return false;

    dismissOverlay (*this);
    return true;
}

void WorkflowHelpOverlay::mouseDown (const juce::MouseEvent&)
{
    dismissOverlay (*this);
}
