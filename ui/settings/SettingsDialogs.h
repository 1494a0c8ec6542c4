#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The message boxes and file choosers of the settings window and the provider window. The boxes
    are drawn inside the window they belong to (MessageOverlay); only with no window at hand are
    they JUCE's own alert windows, always on top, with a look-and-feel of their own.

    Tests install a Responder that answers instead: it records every alert, answers every
    confirmation and picks the file of every chooser, all at once on the calling thread, and
    nothing is shown. Message thread only.
*/
namespace SettingsDialogs
{
    /** An alert with one "OK" button (Return also triggers it), drawn inside the window of `over`,
        or of the window the user works in when it is null. */
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                    juce::Component* over = nullptr);

    /** An OK/Cancel box with the question icon, placed as showAlert places its box; `onAnswer`
        gets true for OK. Closing it counts as Cancel. */
    void confirm (const juce::String& title, const juce::String& message, std::function<void (bool)> onAnswer,
                  juce::Component* over = nullptr);

    enum class ChooserMode
    {
        openFile,
        saveFile
    };

    /** A file chooser for `pattern` starting at `initial` (a folder, or a proposed file in save
        mode). `onChosen` gets the chosen file, or an empty File when the user cancelled. A save
        chooser asks no overwrite question. */
    void chooseFile (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                     ChooserMode mode, std::function<void (const juce::File&)> onChosen);

    /** What a test answers with. */
    class Responder
    {
    public:
        virtual ~Responder() = default;
        virtual void alertShown (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) = 0;
        virtual bool answerConfirmation (const juce::String& title, const juce::String& message) = 0;
        virtual juce::File chooseFile (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                                       ChooserMode mode) = 0;
    };

    /** Installs a responder for this process; nullptr restores the real boxes. */
    void setResponderForTesting (Responder* responder);
}
