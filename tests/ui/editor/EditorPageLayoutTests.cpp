#include "tests/generator/MessageLoop.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "tests/ui/input/InputPanelFixture.h"
#include "ui/algorithms/AlgorithmPanel.h"
#include "ui/editor/MelvantaAudioProcessorEditor.h"
#include "ui/input/QuickshotPanel.h"

#include <gtest/gtest.h>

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

    for (const auto index : { LeftPanel::easyTabIndex, LeftPanel::proTabIndex })
    {
        SCOPED_TRACE (index);
        auto& viewport = showTab (index);
        auto& page = *viewport.getViewedComponent();
        ASSERT_EQ (viewport.getViewPositionY(), 0);
        ASSERT_GT (page.getHeight(), viewport.getViewHeight()) << "the page is taller than its view here";

        const auto row = actionRowOf (page);
        ASSERT_EQ (row.size(), 2u);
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
        EXPECT_GT (row[0]->getY(), lifted.getY());
        for (auto* c : row)
            EXPECT_TRUE (viewport.getViewArea().contains (c->getBounds())) << c->getBounds().toString();
        viewport.setViewPosition (0, 0);
        EXPECT_EQ (row[0]->getBounds(), lifted);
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
