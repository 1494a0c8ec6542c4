// The prompt viewer: a real desktop window (run under xvfb-run), its exact prompts, and its copy
// buttons read back from the X server's clipboard.

#include "core/MidiProcessor.h"
#include "llm/PromptBuilder.h"
#include "tests/ui/ai/AiTabFixture.h"
#include "ui/ai/PromptViewerComponent.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
    bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    /** Asks the X server for the CLIPBOARD selection as UTF-8 over a connection of its own, while
        this thread's message loop lets the owner (this process's window) answer. */
    juce::String readXClipboardOnce()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return "<no display>";

        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
        const auto clipboard = XInternAtom (display, "CLIPBOARD", False);
        const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
        const auto property = XInternAtom (display, "MELVANTA_TEST_CLIP", False);
        XConvertSelection (display, clipboard, utf8, property, window, CurrentTime);
        XFlush (display);

        juce::String text ("<no answer>");
        runMessageLoopUntil ([&] {
            XEvent event;
            if (! XCheckTypedWindowEvent (display, window, SelectionNotify, &event))
                return false;
            if (event.xselection.property == None)
            {
                text = "<refused>";
                return true;
            }
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            XGetWindowProperty (display, window, property, 0, 1 << 24, False, AnyPropertyType, &type, &format, &count, &after, &data);
            text = data != nullptr ? juce::String::fromUTF8 ((const char*) data, (int) count) : juce::String();
            if (data != nullptr)
                XFree (data);
            return true;
        },
                             5000);

        XDestroyWindow (display, window);
        XCloseDisplay (display);
        return text;
    }

    /** The server answers for the clipboard's owner only once the window's connection has sent
        it the new ownership, which its message loop does in its own time: ask again meanwhile. */
    juce::String readXClipboard()
    {
        auto text = readXClipboardOnce();
        for (int attempt = 0; attempt < 40 && text == "<refused>"; ++attempt)
        {
            runMessageLoopFor (25);
            text = readXClipboardOnce();
        }
        return text;
    }
}

class PromptViewerTest : public AiTabFixture
{
protected:
    void openWithShift (AiTab& page)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        page.getPromptButton().triggerClick();
        runMessageLoopFor (50);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }
};

TEST_F (PromptViewerTest, shiftPrompt_opensOneViewerWithTheExactPromptsAndCopiesThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the prompt viewer is a desktop window (run under xvfb-run)";

    setTestControls (true);
    giveTake();
    auto& page = makeAiPage();
    page.getPromptEditor().setText ("  Add a counter melody  ", true);
    for (auto* chip : page.getGenreChips())
        if (chip->getButtonText() == "Trance")
            chip->triggerClick();
    page.getBoldnessSlider().setValue (30.0, juce::sendNotificationSync);
    runMessageLoopFor (20);

    openWithShift (page);
    auto* viewer = page.getPromptViewer();
    ASSERT_NE (viewer, nullptr);
    EXPECT_TRUE (viewer->isOnDesktop());
    EXPECT_TRUE (viewer->isVisible());
    EXPECT_EQ (viewer->getName(), "Generated Prompts");
    EXPECT_EQ (viewer->getWidth(), 800);
    EXPECT_EQ (viewer->getHeight(), 600);
    EXPECT_TRUE (viewer->isAlwaysOnTop());

    AIPromptRequest request;
    request.genre = "Trance";
    request.boldness = 30.0f;
    auto& roll = panel->inputRoll;
    const auto targetTicks = (int) (120.0 / 60.0 * (roll.getLoopEnd() - roll.getLoopStart()) * 480.0);
    auto* content = dynamic_cast<PromptViewerComponent*> (viewer->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getSystemPromptField().getText(), buildSystemPrompt (request));
    // The note list's CR LF line ends read as line feeds in a text field.
    const auto userPrompt = buildUserPrompt (request, roll.getLoopRegionMidi(), processor->getPreparedSampleRate(), 120.0,
                                             "Add a counter melody", targetTicks);
    ASSERT_TRUE (userPrompt.contains ("INPUT NOTES: " + MidiProcessor::midiToJson (roll.getLoopRegionMidi(), processor->getPreparedSampleRate(), 120.0, 128)));
    EXPECT_EQ (content->getUserPromptField().getText(), userPrompt.replace ("\r\n", "\n"));
    EXPECT_TRUE (content->getUserPromptField().isReadOnly());

    // A second open reuses the one viewer, with the texts it opened with.
    page.getPromptEditor().setText ("Something else", true);
    openWithShift (page);
    EXPECT_EQ (page.getPromptViewer(), viewer);
    EXPECT_TRUE (content->getUserPromptField().getText().contains ("Add a counter melody"));
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1);

    // Copy: the X clipboard holds the field's text; "Copied!" for 1500 ms, each click its own return.
    auto& copy = content->getUserCopyButton();
    const auto firstClick = juce::Time::getMillisecondCounterHiRes();
    copy.triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (copy.getButtonText(), "Copied!");
    EXPECT_EQ (readXClipboard(), content->getUserPromptField().getText());

    runMessageLoopUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - firstClick >= 1000.0; });
    content->getSystemCopyButton().triggerClick();
    copy.triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (readXClipboard(), content->getUserPromptField().getText());
    runMessageLoopUntil ([&] { return copy.getButtonText() == "Copy"; }, 3000);
    const auto backAfter = juce::Time::getMillisecondCounterHiRes() - firstClick;
    EXPECT_GE (backAfter, 1450.0);
    EXPECT_LT (backAfter, 2300.0);

    content->getSystemCopyButton().triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (readXClipboard(), buildSystemPrompt (request));

    // Closing within 1.5 s of a copy leaves nothing pending that touches it.
    viewer->closeButtonPressed();
    EXPECT_EQ (page.getPromptViewer(), nullptr);
    runMessageLoopFor (1700);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}

TEST_F (PromptViewerTest, anEmptyPromptStillOpensAndThePanelTakesItsViewerAlong)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the prompt viewer is a desktop window (run under xvfb-run)";

    setTestControls (true);
    auto& page = makeAiPage();
    openWithShift (page);
    auto* viewer = page.getPromptViewer();
    ASSERT_NE (viewer, nullptr);
    auto* content = dynamic_cast<PromptViewerComponent*> (viewer->getContentComponent());
    ASSERT_NE (content, nullptr);
    auto& roll = panel->inputRoll;
    const auto targetTicks = (int) (120.0 / 60.0 * (roll.getLoopEnd() - roll.getLoopStart()) * 480.0);
    EXPECT_EQ (content->getUserPromptField().getText(),
               buildUserPrompt ({}, roll.getLoopRegionMidi(), processor->getPreparedSampleRate(), 120.0, "", targetTicks));

    juce::Component::SafePointer<PromptViewerWindow> watch (viewer);
    panel.reset();
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
