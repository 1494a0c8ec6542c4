// The message box drawn inside the window: where it goes, how it is laid out at every message
// length, how it closes, and the failure texts.

#include "tests/generator/MessageLoop.h"
#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/MessageOverlay.h"
#include "ui/common/Palette.h"

#include <gtest/gtest.h>

namespace
{
    /** A window with a page inside it, as the editor holds its panels. */
    struct Window : juce::Component
    {
        // The page covers x 40 to 240 and y 60 to 160, a small part of the window sizes used here,
        // so a box laid over the page alone would fail the bounds checks.
        Window (int width, int height)
        {
            setLookAndFeel (&lookAndFeel);
            setBounds (0, 0, width, height);
            setVisible (true);
            page.setBounds (40, 60, 200, 100);
            addAndMakeVisible (page);
        }

        // The look and feel is a member, so it is gone before the Component base class is torn
        // down. JUCE expects no component to refer to a LookAndFeel at the time it is destroyed,
        // so the window has to let go of it here first.
        ~Window() override { setLookAndFeel (nullptr); }

        // Declared before page: members are destroyed in reverse order, so the page goes while the
        // look and feel it inherits still exists.
        MelvantaLookAndFeel lookAndFeel;
        juce::Component page;
    };

    // Throws instead of handing back null, so that a missing box fails the one test with a
    // readable reason and nothing dereferences a null pointer. The reference is good only until
    // that box closes or its window goes.
    MessageOverlay& shown (Window& window)
    {
        auto* overlay = MessageOverlay::findShowing (window);
        if (overlay == nullptr)
            throw std::runtime_error ("no message shown");
        return *overlay;
    }

    // Sets the title and text only. Icon, buttons and onClosed keep the defaults of Message, and a
    // test that cares about them sets them afterwards.
    MessageOverlay::Message warning (const juce::String& text)
    {
        MessageOverlay::Message message;
        message.title = "Failed to Load";
        message.text = text;
        return message;
    }
}

//==============================================================================
TEST (MessageOverlay, isShownInsideTheTopLevelWindowOverEverythingAndTakesItsClicks)
{
    Window window (1000, 700);
    // The page is passed, not the window: show has to climb from the component that asks to the
    // top of its hierarchy.
    MessageOverlay::show (window.page, warning ("Could not read the MIDI file."));

    auto& overlay = shown (window);
    EXPECT_EQ (overlay.getParentComponent(), &window) << "over the window, not inside the page that asked";
    EXPECT_EQ (overlay.getBounds(), window.getLocalBounds());
    EXPECT_TRUE (window.getLocalBounds().contains (overlay.getBoxBounds()));

    // Later children of the window stay under the box, and every point of the window is the box's.
    auto later = std::make_unique<juce::Component>();
    // JUCE normally puts a newly added child in front of its siblings, so this one, as large as
    // the window, would cover the box and take its clicks if the overlay did not hold its place on
    // top.
    window.addAndMakeVisible (*later);
    later->setBounds (window.getLocalBounds());
    // One point near the top left corner, one inside the page (x 40 to 240, y 60 to 160) and one
    // near the bottom right corner. The hit may also be a child of the overlay, such as a button.
    for (const auto point : { juce::Point<int> (5, 5), juce::Point<int> (100, 90), juce::Point<int> (990, 690) })
    {
        auto* hit = window.getComponentAt (point);
        EXPECT_TRUE (hit == &overlay || overlay.isParentOf (hit)) << point.toString();
    }

    // Only the window is resized. The overlay has to notice this itself and move its box too,
    // since one centred for 1000 by 700 need not fit into 600 by 400.
    window.setSize (600, 400);
    EXPECT_EQ (overlay.getBounds(), window.getLocalBounds()) << "follows the window's size";
    EXPECT_TRUE (window.getLocalBounds().contains (overlay.getBoxBounds()));
}

// Eight messages in two window sizes give 16 layouts. The rectangles the overlay reports are
// compared first, then the painted pixels, because text or an icon can be drawn outside the
// rectangle reserved for it.
TEST (MessageOverlay, iconTextAndButtonsNeverOverlapAndStayInTheBoxAtEveryLength)
{
    // With no space in it, this cannot be broken by a layout that wraps at spaces alone, yet its
    // text area must still fit in the box.
    const juce::String longWord ("or-a-file-name-without-any-space-that-goes-on-and-on-and-on-and-on-and-on.mid");
    // 48 characters repeated 12 times make 576, the longest text of the cases, which in the 520 by
    // 360 window has the least room.
    const auto paragraph = juce::String::repeatedString ("The file holds no notes the generator can read. ", 12);

    struct Case
    {
        const char* what;
        juce::String text;
        juce::MessageBoxIconType icon;
        // How many buttons to check. With 2 the message gets OK and Cancel; with 1 it keeps its
        // default list.
        int buttons;
    };
    const Case cases[] = {
        { "empty", "", juce::MessageBoxIconType::WarningIcon, 1 },
        { "one word", "or", juce::MessageBoxIconType::WarningIcon, 1 },
        { "the empty-file message", "or the file holds no notes.", juce::MessageBoxIconType::WarningIcon, 1 },
        { "a word longer than the box", longWord, juce::MessageBoxIconType::WarningIcon, 1 },
        { "one line per reason", "No variations were generated.\nNot enough sections to shuffle\nNo chords found",
          juce::MessageBoxIconType::WarningIcon, 1 },
        { "a paragraph", paragraph, juce::MessageBoxIconType::InfoIcon, 1 },
        { "a question", "Are you sure you want to delete 'My provider'?", juce::MessageBoxIconType::QuestionIcon, 2 },
        { "no icon", paragraph, juce::MessageBoxIconType::NoIcon, 1 },
    };

    const juce::Colour ground (Palette::argb::ground);

    for (const auto size : { juce::Point<int> (1400, 900), juce::Point<int> (520, 360) })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " in " + size.toString());
            // A fresh window per case: the box of the previous case went with its window, so shown
            // cannot return the wrong one.
            Window window (size.x, size.y);
            auto message = warning (c.text);
            message.icon = c.icon;
            if (c.buttons == 2)
                message.buttons = { "OK", "Cancel" };
            MessageOverlay::show (window.page, message);
            auto& overlay = shown (window);

            const auto box = overlay.getBoxBounds();
            const auto icon = overlay.getIconBounds();
            const auto text = overlay.getTextBounds();
            EXPECT_TRUE (overlay.getLocalBounds().contains (box));
            EXPECT_TRUE (box.contains (text));
            // Required for the empty message as well, whose text area must keep some size.
            EXPECT_FALSE (text.isEmpty());
            if (c.icon == juce::MessageBoxIconType::NoIcon)
                EXPECT_TRUE (icon.isEmpty());
            else
            {
                EXPECT_TRUE (box.contains (icon));
                EXPECT_FALSE (icon.intersects (text));
            }

            for (int i = 0; i < c.buttons; ++i)
            {
                // getBounds is relative to the button's parent. Comparing it with the box, which
                // is in the overlay's coordinates, works because the buttons are direct children
                // of the overlay.
                const auto button = overlay.getButton (i)->getBounds();
                EXPECT_TRUE (box.contains (button)) << i;
                EXPECT_FALSE (button.intersects (text)) << i;
                // In the case without an icon this rectangle is empty, and JUCE reports no
                // intersection with an empty rectangle, so the check holds there too.
                EXPECT_FALSE (button.intersects (icon)) << i;
            }

            // What is drawn: the text's ink stays out of the icon's square, and the icon's ink
            // (orange, or its tinted circle) stays inside it.
            auto image = guitest::paint (overlay, ground);
            // Counts the pixels whose red exceeds blue by more than 40. An orange of 255, 140, 0
            // counts; a grey or white has equal channels and does not, so text is left out.
            const auto accentInk = [&] (juce::Rectangle<int> area) {
                int count = 0;
                // Clipped first, so that the loops read no pixel outside the image.
                area = area.getIntersection (image.getBounds());
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    for (int x = area.getX(); x < area.getRight(); ++x)
                    {
                        const auto pixel = image.getPixelAt (x, y);
                        count += pixel.getRed() > pixel.getBlue() + 40 ? 1 : 0;
                    }
                return count;
            };
            if (c.icon != juce::MessageBoxIconType::NoIcon)
            {
                EXPECT_GT (accentInk (icon), 100) << "the icon is drawn";
                // The icon lies within the box, as checked above, so equal counts mean that no
                // accent pixel is found in the rest of the box, neither in the text nor on the
                // buttons.
                EXPECT_EQ (accentInk (box), accentInk (icon)) << "and nowhere else";
            }
            // The empty message is left out because it promises no ink to measure.
            if (c.text.isNotEmpty())
            {
                // The last pixel of the text area serves as the background colour; right and
                // bottom are exclusive, hence the minus one. This relies on no glyph reaching that
                // corner.
                const auto textInk = guitest::inkBounds (image, text, image.getPixelAt (text.getRight() - 1, text.getBottom() - 1));
                EXPECT_FALSE (textInk.isEmpty());
                EXPECT_FALSE (textInk.intersects (icon)) << textInk.toString() << " / " << icon.toString();
            }
        }
}

TEST (MessageOverlay, aButtonOrAKeyClosesItAndSaysWhichAndAGoneWindowTakesItAlong)
{
    Window window (800, 600);
    std::vector<int> answers;

    auto question = warning ("Are you sure?");
    question.buttons = { "OK", "Cancel" };
    // The callback appends, so the vector holds the order of the answers as well as their values.
    // The same message is shown three times and closed in three ways.
    question.onClosed = [&] (int button) { answers.push_back (button); };

    MessageOverlay::show (window.page, question);
    shown (window).getButton (1)->triggerClick();
    // triggerClick only posts the click to the message queue. Without running the loop here, the
    // first box would still be open when the next one is shown.
    runMessageLoopFor (20);
    MessageOverlay::show (window.page, question);
    // The key goes straight to the overlay, so the test needs neither a desktop window nor
    // keyboard focus.
    shown (window).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    MessageOverlay::show (window.page, question);
    shown (window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Lets whatever the closings have posted run before the answers and the children are counted.
    runMessageLoopFor (20);

    // Buttons are numbered from 1: the button at index 1 answers 2, return answers 1 like the
    // first button, and escape answers 0, which belongs to no button.
    EXPECT_EQ (answers, (std::vector<int> { 2, 1, 0 }));
    EXPECT_EQ (MessageOverlay::findShowing (window), nullptr);
    // The one child left is the page.
    EXPECT_EQ (window.getNumChildComponents(), 1) << "the closed boxes are gone";

    // Two messages stack; the newer is on top. A window closed with boxes open deletes them.
    auto second = std::make_unique<Window> (800, 600);
    // This window is held by a pointer so that the test can destroy it with both boxes still open.
    MessageOverlay::show (second->page, warning ("first"));
    MessageOverlay::show (second->page, warning ("second"));
    EXPECT_EQ (shown (*second).getMessage().text, "second");
    second.reset();   // the leak detector fails the program if a box outlived its window
}

TEST (MessageOverlay, aRedirectTakesEveryMessageAndItsAnswerReachesTheCaller)
{
    Window window (800, 600);
    std::vector<juce::String> seen;
    int answer = 0;
    {
        // While this object lives, messages go to the lambda and no box opens. The 2 it returns
        // stands in for the user's choice and is passed on to the message's onClosed.
        MessageOverlay::ScopedRedirect redirect ([&] (const MessageOverlay::Message& m) {
            seen.push_back (m.title + ": " + m.text);
            return 2;
        });
        // No callback is passed here, so answer can only be set by the question that follows.
        MessageOverlay::showWarning (window.page, "Generation Failed", "No variations were generated.");
        auto question = warning ("Sure?");
        question.buttons = { "OK", "Cancel" };
        question.onClosed = [&] (int button) { answer = button; };
        MessageOverlay::show (window.page, question);
    }
    EXPECT_EQ (seen, (std::vector<juce::String> { "Generation Failed: No variations were generated.", "Failed to Load: Sure?" }));
    // No message loop has run since the question was asked, so the callback must have been called
    // directly and not posted.
    EXPECT_EQ (answer, 2);
    EXPECT_EQ (MessageOverlay::findShowing (window), nullptr) << "nothing was put on screen";

    MessageOverlay::showWarning (window.page, "Shown", "now");
    EXPECT_NE (MessageOverlay::findShowing (window), nullptr) << "the redirect ended with its scope";
}

TEST (MessageOverlay, describeFailureGivesOneLinePerDistinctReason)
{
    const struct
    {
        // In the last case four reasons become two lines: the one with a leading space counts as a
        // repeat once trimmed, the empty one is dropped, and the rest keep the order in which they
        // came.
        juce::StringArray reasons;
        const char* expected;
    } cases[] = {
        { {}, "No variations were generated. Check the log for details." },
        { { "Not enough sections to shuffle" }, "No variations were generated.\nNot enough sections to shuffle" },
        { { "Not enough sections to shuffle", " Not enough sections to shuffle", "", "No chords" },
          "No variations were generated.\nNot enough sections to shuffle\nNo chords" },
    };

    // The third argument is used only when there are no reasons, as in the first case. It starts
    // with a space because it is joined directly to the headline.
    for (const auto& c : cases)
        EXPECT_EQ (describeFailure ("No variations were generated.", c.reasons, " Check the log for details."),
                   juce::String (c.expected));
}
