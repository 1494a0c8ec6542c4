#pragma once

#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/settings/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** The settings window's "About" tab: product, version, build and credits, the web site, and a
    manual update check whose result turns the button into "Download" (with "Changelog") or
    "Retry". A result that arrives after the tab is gone is dropped. Message thread only. */
class AboutTabContent : public juce::Component
{
public:
    AboutTabContent();
    ~AboutTabContent() override;

    void checkForUpdates();
    void handleUpdateResult (const UpdateChecker::Result& result);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** "Version 1.1.6" and, when the build knows its commit, "-" and the short id. */
    static juce::String getVersionLine();
    static juce::String getBuildLine();
    static constexpr const char* webSiteAddress = "https://melvanta.invalid";

    // For tests.
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getCheckButton() noexcept { return checkButton; }
    juce::TextButton& getChangelogButton() noexcept { return changelogButton; }
    juce::HyperlinkButton& getWebLink() noexcept { return webLink; }
    juce::Rectangle<int> getStatusBox() const noexcept { return statusBox; }
    bool isUpdateFound() const noexcept { return updateFound; }
    bool hasCheckFailed() const noexcept { return checkFailed; }

private:
    void paintLogo (juce::Graphics&, juce::Rectangle<float> area) const;

    juce::Label titleLabel, taglineLabel, versionLabel, buildLabel, noticeLabel, creditsLabel, statusLabel;
    juce::HyperlinkButton webLink;
    juce::TextButton checkButton { "Check for Updates" }, changelogButton { "Changelog" };
    MelvantaLookAndFeel lookAndFeel;
    juce::Rectangle<int> statusBox;
    bool updateFound = false, checkFailed = false;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::shared_ptr<std::atomic<bool>> destroyedFlag = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutTabContent)
};
