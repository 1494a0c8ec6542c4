/*
 * Shows alerts, OK/Cancel questions and file choosers, with each function trying its routes in a
 * fixed order. An installed responder comes first and answers before the call returns. Otherwise
 * the two box functions fill a MessageOverlay message for the given component or the window found
 * in front, and build a modal alert window when there is neither. The file chooser has just two
 * routes, the responder and JUCE's asynchronous chooser. The shared state is the responder
 * pointer, read without a lock, so calls belong on one thread.
 */
#include "ui/settings/SettingsDialogs.h"

#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/common/MessageOverlay.h"

#include <memory>

namespace SettingsDialogs
{
    namespace
    {
        // Not owned: whoever installs a responder keeps it alive until it is replaced or set back
        // to null.
        Responder* testResponder = nullptr;

        // An alert window that owns the look-and-feel it draws with, so both go together.
        struct OwnedLookAndFeelAlert
        {
            std::unique_ptr<MelvantaLookAndFeel> lookAndFeel = std::make_unique<MelvantaLookAndFeel>();
        };

        // The boxes are drawn inside the window the user is working in (the settings window or the
        // provider window, whose buttons ask for them), so they can never hide behind it.
        juce::Component* windowInFront()
        {
            // Keyboard focus is the closest sign of where the user is; the active window is asked
            // only when no component has it.
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                return focused->getTopLevelComponent();
            if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
                return active;
            return nullptr;
        }

    }

    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                    juce::Component* over)
    {
        if (testResponder != nullptr)
            return testResponder->alertShown (icon, title, message);

        // `over` is handed on as it is; only a null one starts the search for a window.
        if (auto* window = over != nullptr ? over : windowInFront())
        {
            MessageOverlay::Message box;
            box.icon = icon;
            box.title = title;
            box.text = message;
            return MessageOverlay::show (*window, std::move (box));
        }

        auto owner = std::make_shared<OwnedLookAndFeelAlert>();
        auto* window = owner->lookAndFeel->createAlertWindow (title, message, "OK", {}, {}, icon, 1, nullptr);
        window->setAlwaysOnTop (true);
        // The callback does nothing but hold `owner`, so the look-and-feel lives until the modal
        // state has ended; the last `true` lets JUCE delete the dismissed window.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([owner] (int) {}), true);
    }

    void confirm (const juce::String& title, const juce::String& message, std::function<void (bool)> onAnswer,
                  juce::Component* over)
    {
        if (testResponder != nullptr)
        {
            // This answer arrives inside the call, while the alert window's callback below runs
            // after confirm has returned; callers must cope with both orders.
            const bool ok = testResponder->answerConfirmation (title, message);
            if (onAnswer)
                onAnswer (ok);
            return;
        }

        if (auto* window = over != nullptr ? over : windowInFront())
        {
            MessageOverlay::Message box;
            box.icon = juce::MessageBoxIconType::QuestionIcon;
            box.title = title;
            box.text = message;
            box.buttons = { "OK", "Cancel" };
            // Only 1 counts as OK; any other value, such as 0 or 2, answers false.
            box.onClosed = [onAnswer] (int button) {
                if (onAnswer)
                    onAnswer (button == 1);
            };
            return MessageOverlay::show (*window, std::move (box));
        }

        auto owner = std::make_shared<OwnedLookAndFeelAlert>();
        auto* window = owner->lookAndFeel->createAlertWindow (title, message, "OK", "Cancel", {},
                                                              juce::MessageBoxIconType::QuestionIcon, 2, nullptr);
        window->setAlwaysOnTop (true);
        // A two-button JUCE alert ends with 1 for its first button and 0 for its second, so OK
        // gives true and Cancel false.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([owner, onAnswer] (int result) {
                                     if (onAnswer)
                                         onAnswer (result == 1);
                                 }),
                                 true);
    }

    void chooseFile (const juce::String& title, const juce::File& initial, const juce::String& pattern, ChooserMode mode,
                     std::function<void (const juce::File&)> onChosen)
    {
        if (testResponder != nullptr)
        {
            const auto chosen = testResponder->chooseFile (title, initial, pattern, mode);
            if (onChosen)
                onChosen (chosen);
            return;
        }

        auto chooser = std::make_shared<juce::FileChooser> (title, initial, pattern);
        // The mode swaps a single flag: saveFile gives canSelectFiles | saveMode, openFile gives
        // canSelectFiles | openMode. Folders and multiple selection have flags of their own, so
        // they stay off.
        const auto flags = juce::FileBrowserComponent::canSelectFiles
                           | (mode == ChooserMode::saveFile ? juce::FileBrowserComponent::saveMode
                                                            : juce::FileBrowserComponent::openMode);
        // The callback holds the chooser, which keeps it alive until it has run.
        chooser->launchAsync (flags, [chooser, onChosen] (const juce::FileChooser& fc) {
            if (onChosen)
                onChosen (fc.getResult());
        });
    }

    void setResponderForTesting (Responder* responder)
    {
        testResponder = responder;
    }
}
