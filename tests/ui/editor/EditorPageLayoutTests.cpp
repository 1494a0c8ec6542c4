#include "tests/generator/MessageLoop.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/ai/AiTab.h"
#include "ui/algorithms/AlgorithmPanel.h"
#include "ui/common/ChipSelector.h"
#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/PrimaryButton.h"
#include "ui/editor/MelvantaAudioProcessorEditor.h"
#include "ui/generations/IconTextButton.h"
#include "ui/input/ChordFitTab.h"
#include "ui/input/ClickableDropZone.h"
#include "ui/input/QuickshotPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

/** The editor as a first start opens it: no settings file, so the store's own first-start size. */
class EditorPageLayoutTest : public InputPanelFixture
{
protected:
    void SetUp() override
    {
        InputPanelFixture::SetUp();
        editor = std::make_unique<MelvantaAudioProcessorEditor> (*processor);
    }

    void TearDown() override
    {
        editor.reset();
        InputPanelFixture::TearDown();
    }

    juce::Viewport& showTab (int index)
    {
        editor->getLeftPanel().getTabs().setCurrentTabIndex (index);
        runMessageLoopFor (20);
        return *dynamic_cast<juce::Viewport*> (editor->getLeftPanel().getTabs().getTabContentComponent (index));
    }

    /** The page's main action and its count, as the page shows them. */
    static std::vector<juce::Component*> actionRowOf (juce::Component& page)
    {
        if (auto* easy = dynamic_cast<QuickshotPanel*> (&page))
            return { &easy->getGenerateButton(), easy->getVariationCountChips() };
        if (auto* pro = dynamic_cast<AlgorithmPanel*> (&page))
            return { &pro->generateButton, &pro->countSelector };
        if (auto* ai = dynamic_cast<AiTab*> (&page))
            return { &ai->getGenerateButton(), &ai->getCountSelector() };
        // The other pages: their Generate button.
        for (auto* child : page.getChildren())
            if (auto* generate = dynamic_cast<PrimaryButton*> (child))
                return { generate };
        return {};
    }

    /** Visible itself and through every parent up to the editor (the editor is on no screen here). */
    bool shownInEditor (const juce::Component& c) const
    {
        for (auto* p = &c; p != editor.get(); p = p->getParentComponent())
            if (p == nullptr || ! p->isVisible())
                return false;
        return true;
    }

    std::unique_ptr<MelvantaAudioProcessorEditor> editor;
};

TEST_F (EditorPageLayoutTest, defaultSize_eachPagesGenerateAndCountAreInViewWithoutAScroll)
{
    ASSERT_EQ (editor->getWidth(), 900);
    ASSERT_EQ (editor->getHeight(), 600);

    for (const auto index : { LeftPanel::easyTabIndex, LeftPanel::proTabIndex, LeftPanel::aiTabIndex,
                              LeftPanel::chordFitTabIndex, LeftPanel::bandTabIndex })
    {
        SCOPED_TRACE (index);
        auto& viewport = showTab (index);
        auto& page = *viewport.getViewedComponent();
        ASSERT_EQ (viewport.getViewPositionY(), 0);
        ASSERT_GT (page.getHeight(), viewport.getViewHeight()) << "the page is taller than its view here";

        const auto row = actionRowOf (page);
        ASSERT_FALSE (row.empty());
        for (auto* c : row)
        {
            EXPECT_TRUE (shownInEditor (*c));
            EXPECT_TRUE (viewport.getViewArea().contains (c->getBounds())) << c->getBounds().toString();
            // Nothing of the page covers it, so a click there reaches it.
            const auto centre = guitest::boundsIn (page, *c).getCentre();
            EXPECT_TRUE (c == page.getComponentAt (centre) || c->isParentOf (page.getComponentAt (centre)));
        }

        // The flow arrow points at the Generate button where it is now.
        EXPECT_EQ (editor->getFlowArrow().getBounds().getCentreY(), editor->getLeftPanel().getGenerateButtonCentreY());

        // Scrolled to the end, the row is back at the place the page's layout gives it.
        const auto lifted = row[0]->getBounds();
        viewport.setViewPosition (0, page.getHeight());
        EXPECT_GE (row[0]->getY(), lifted.getY());
        for (auto* c : row)
            EXPECT_TRUE (viewport.getViewArea().contains (c->getBounds())) << c->getBounds().toString();
        viewport.setViewPosition (0, 0);
        EXPECT_EQ (row[0]->getBounds(), lifted);

        // The row covers no control for good: scrolled to it, each one takes its own clicks.
        viewport.setViewPosition (0, page.getHeight());
        std::vector<juce::Component*> controls;
        for (auto* c : page.getChildren())
            if (c->isVisible() && ! c->getBounds().isEmpty())
                controls.push_back (c);
        for (auto* c : controls)
        {
            viewport.setViewPosition (0, c->getY());
            const auto centre = c->getBounds().getCentre();
            EXPECT_TRUE (viewport.getViewArea().contains (centre)) << c->getName() << " " << c->getBounds().toString();
            for (auto i = page.getIndexOfChildComponent (c) + 1; i < page.getNumChildComponents(); ++i)
            {
                const auto* above = page.getChildComponent (i);
                EXPECT_FALSE (above->isVisible() && above->getBounds().contains (centre))
                    << c->getName() << " " << c->getBounds().toString() << " under " << above->getBounds().toString()
                    << " scrolled to " << viewport.getViewPositionY();
            }
        }
        viewport.setViewPosition (0, 0);
    }
}

TEST_F (EditorPageLayoutTest, wheel_overASliderScrollsThePageUntilTheSliderIsClicked)
{
    auto& viewport = showTab (LeftPanel::easyTabIndex);
    auto& easy = editor->getLeftPanel().getQuickshotPanel();

    juce::Slider* slider = nullptr;
    for (auto* s : { &easy.getChordVariationSlider(), &easy.getMelodyDensitySlider(), &easy.getBassDensitySlider(),
                     &easy.getNoteLengthSlider(), &easy.getMelodyVariationSlider() })
        if (shownInEditor (*s) && viewport.getViewArea().intersects (s->getBounds()))
            slider = s;
    ASSERT_NE (slider, nullptr);

    int turns = 0;
    const auto wheelDown = [&] {
        // A wheel turns with no button held, and each turn has its own time.
        const auto position = slider->getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime() + juce::RelativeTime::milliseconds (++turns);
        const juce::MouseEvent e { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                   slider, slider, now, position, now, 0, false };
        slider->mouseWheelMove (e, juce::MouseWheelDetails { 0.0f, -0.5f, false, false, false });
    };

    const auto before = slider->getValue();
    wheelDown();
    EXPECT_EQ (slider->getValue(), before);
    EXPECT_GT (viewport.getViewPositionY(), 0) << "the page scrolled";

    // A press on the slider hands it the wheel.
    viewport.setViewPosition (0, 0);
    const auto centre = slider->getLocalBounds().getCentre().toFloat();
    slider->mouseDown (guitest::makeMouseEvent (*slider, centre));
    slider->mouseUp (guitest::makeMouseEvent (*slider, centre));
    const auto clicked = slider->getValue();
    wheelDown();
    EXPECT_NE (slider->getValue(), clicked);
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

namespace
{
    /** Whether `text` shows whole when JUCE fits it into `area` as the controls draw it (with the
        horizontal squeeze and the lines they allow), rather than ending in "...". */
    bool fitsWhole (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, int maxLines, float minScale)
    {
        if (text.trim().isEmpty())
            return true;
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            return false;
        juce::GlyphArrangement glyphs;
        if (maxLines <= 1 && minScale >= 1.0f)
            glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
        else
            glyphs.addFittedText (font, text, 0.0f, 0.0f, area.getWidth(), area.getHeight(), juce::Justification::centred,
                                  maxLines, minScale);
        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (! glyphs.getGlyph (i).isWhitespace())
                drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        return drawn == text.removeCharacters (" \t\r\n");
    }

    /** The text a control draws, the font and the area it draws it in, or an empty text when it is
        not one of the kinds measured here. */
    struct DrawnText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> area;
        int maxLines = 1;
        float minScale = 1.0f;
    };

    DrawnText drawnTextOf (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            if (label->isBeingEdited() || dynamic_cast<juce::Slider*> (label->getParentComponent()) != nullptr)
                return {};
            const auto font = label->getLookAndFeel().getLabelFont (*label);
            const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
            const auto lines = juce::jmax (1, (int) (area.getHeight() / font.getHeight()));
            const auto scale = label->getMinimumHorizontalScale() > 0.0f ? label->getMinimumHorizontalScale()
                                                                         : juce::Font::getDefaultMinimumHorizontalScaleFactor();
            return { label->getText(), font, area, lines, scale };
        }
        if (auto* chip = dynamic_cast<ChipSelector::ChipButton*> (&c))
            return { chip->getText(), juce::Font (chip->getEffectiveFontSize(), juce::Font::bold),
                     c.getLocalBounds().toFloat().reduced (1.0f), 1, 1.0f };
        if (auto* iconText = dynamic_cast<IconTextButton*> (&c))
        {
            // Fitted beside the icon's place as drawIconAndText fits it, squeezed as JUCE allows.
            const auto layout = layoutIconAndText (c.getLocalBounds().toFloat(), iconText->getButtonText());
            return { iconText->getButtonText(), juce::Font (12.0f), layout.textArea.toFloat(), 2,
                     juce::Font::getDefaultMinimumHorizontalScaleFactor() };
        }
        if (auto* zone = dynamic_cast<ClickableDropZone*> (&c))
            return { zone->getText(), juce::Font (11.0f), zone->getTextArea().toFloat(), 1, 1.0f };
        if (auto* primary = dynamic_cast<PrimaryButton*> (&c))
            return { primary->getText(), juce::Font (14.0f, juce::Font::bold), c.getLocalBounds().toFloat(), 1, 1.0f };
        if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && dynamic_cast<MelvantaLookAndFeel*> (&c.getLookAndFeel()) != nullptr)
        {
            // The window's look draws a text button's text between its rounded ends, on two lines at most.
            const auto& size = button->getProperties()["fontSize"];
            const auto font = juce::Font (size.isVoid() ? 13.0f : (float) (double) size);
            const auto w = c.getWidth(), h = c.getHeight();
            const auto corner = juce::jmin (w, h) / 2;
            const auto left = juce::jmin (button->isConnectedOnLeft() ? corner / 2 : corner, w / 4);
            const auto right = juce::jmin (button->isConnectedOnRight() ? corner / 2 : corner, w / 4);
            const auto vertical = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
            return { button->getButtonText(), font,
                     juce::Rectangle<int> (left, vertical, w - left - right, h - 2 * vertical).toFloat(), 2,
                     juce::Font::getDefaultMinimumHorizontalScaleFactor() };
        }
        return {};
    }
}

TEST_F (EditorPageLayoutTest, defaultSize_everyLabelAndButtonTextOfEveryPageShowsWhole)
{
    const std::pair<int, const char*> pages[] = { { LeftPanel::easyTabIndex, "Easy" }, { LeftPanel::proTabIndex, "Pro" }, { LeftPanel::aiTabIndex, "AI" }, { LeftPanel::chordFitTabIndex, "ChordFit" }, { LeftPanel::bandTabIndex, "Band" } };
    // A four-bar take of C, Am, F and G, as a musician plays one in; ChordFit uses it as both inputs.
    const auto take = makeTake (blockChords ({ { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } }, 2.0));
    editor->getLeftPanel().loadGenerationAsInput (take, 44100.0, 120.0, 8.0);
    runMessageLoopFor (50);
    if (auto* chordFit = dynamic_cast<ChordFitTab*> (showTab (LeftPanel::chordFitTabIndex).getViewedComponent()))
    {
        chordFit->useRecordingAsChords();
        chordFit->useRecordingAsMelody();
    }

    // A generation of the take with its details open, which shows its Duplicate, Re-Use and
    // Regenerate buttons.
    Generation generation;
    generation.id = juce::Uuid().toString();
    generation.filename = "Shrink-Expand-01.mid";
    generation.algorithmName = "shrinkexpand";
    generation.transformationType = "Shrink/Expand";
    generation.sampleRateHz = 44100.0;
    generation.midi = take;
    processor->getGenerationManager().addGeneration (generation);
    runMessageLoopFor (50);
    auto& table = editor->getRightPanel().getGenerationsTable();
    table.toggleRowExpanded (0);
    runMessageLoopFor (50);
    ASSERT_FALSE (table.rows.isEmpty());
    ASSERT_TRUE (shownInEditor (table.rows[0]->getRegenerateButton()));

    for (const auto& [index, name] : pages)
    {
        showTab (index);
        juce::StringArray cut;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;
                if (const auto drawn = drawnTextOf (*child); ! fitsWhole (drawn.text, drawn.font, drawn.area, drawn.maxLines, drawn.minScale))
                    cut.add ("\"" + drawn.text.replace ("\n", "\\n") + "\" in " + child->getLocalBounds().toString() + " at "
                             + guitest::boundsIn (*editor, *child).getPosition().toString());
                walk (*child);
            }
        };
        walk (*editor);
        EXPECT_TRUE (cut.isEmpty()) << name << ":\n"
                                    << cut.joinIntoString ("\n");
    }
}

TEST_F (EditorPageLayoutTest, defaultSize_theLeftPanelKeepsItsFirstStartWidthWhenTheWindowGrows)
{
    // Half of the first start's 900 pixels; a larger window gives the room to the right panel,
    // and the divider is the user's to move.
    EXPECT_EQ (editor->getLeftPanel().getWidth(), 450);
    editor->setSize (1400, 900);
    EXPECT_EQ (editor->getLeftPanel().getWidth(), 450);
    EXPECT_EQ (editor->getRightPanel().getRight(), 1400);
}

TEST_F (EditorPageLayoutTest, defaultSize_theAiPagesInputLineBreaksOnlyBetweenItsParts)
{
    showTab (LeftPanel::aiTabIndex);
    auto& ai = editor->getLeftPanel().getAiPage();
    ai.setInputInfo ("Input: C Major - 120 BPM - 5.0 bars - 12 notes\nRange: F2-G3");

    // The lines as the label draws them, each part whole on one line ("5.0" never above "bars").
    const auto& label = ai.getInputInfoLabel();
    const auto font = label.getLookAndFeel().getLabelFont (const_cast<juce::Label&> (label));
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, label.getText(), 0.0f, 0.0f, area.getWidth(), area.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) (area.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    std::map<int, juce::String> lines;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        lines[juce::roundToInt (glyphs.getGlyph (i).getBaselineY())] << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    juce::String drawn;
    for (const auto& [y, line] : lines)
        drawn << line << "\n";
    for (const auto* part : { "Input: C Major", "120 BPM", "5.0 bars", "12 notes", "Range: F2-G3" })
        EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [&] (const auto& line) { return line.second.contains (part); }))
            << part << " in\n"
            << drawn;
    EXPECT_EQ (ai.getInputInfo(), "Input: C Major - 120 BPM - 5.0 bars - 12 notes\nRange: F2-G3");
}
