#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The card inside the plug-in window that tells the user a newer version exists: title,
    "Melvanta <latest>  —  you have <running>", a line of text and the buttons "Changelog",
    "Not Now" and "Download". Escape counts as "Not Now".

    It owns itself: `show` adds it to the top-level component that holds the parent; "Not Now",
    Escape and "Download" remove it at once and delete it from the message queue. When the parent
    (the editor) goes away first, the card goes with it. Message thread only.
*/
class UpdateNotificationDialog : public juce::Component,
                                 private juce::ComponentListener
{
public:
    UpdateNotificationDialog (const juce::String& latestVersion, const juce::String& runningVersion);
    ~UpdateNotificationDialog() override;

    /** Creates, wires and shows a card over `parent`'s top-level component. `onDismiss` receives
        the latest version; `onDownload` may be empty. Returns the card (it owns itself). */
    static UpdateNotificationDialog* show (juce::Component* parent, const juce::String& latestVersion,
                                           const juce::String& runningVersion,
                                           std::function<void (const juce::String&)> onDismiss,
                                           std::function<void()> onDownload);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr int width = 440, height = 180;

    // For tests.
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    juce::Label& getBodyLabel() noexcept { return bodyLabel; }
    juce::TextButton& getChangelogButton() noexcept { return changelogButton; }
    juce::TextButton& getNotNowButton() noexcept { return notNowButton; }
    juce::TextButton& getDownloadButton() noexcept { return downloadButton; }

private:
    void componentBeingDeleted (juce::Component&) override;

    juce::Label titleLabel, versionLabel, bodyLabel;
    juce::TextButton changelogButton { "Changelog" }, notNowButton { "Not Now" }, downloadButton { "Download" };
    std::function<void()> dismissAction;
    juce::Component::SafePointer<juce::Component> watchedParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotificationDialog)
};
