#pragma once

#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/settings/AITabContent.h"
#include "ui/settings/AboutTabContent.h"
#include "ui/settings/DrumsTabContent.h"
#include "ui/settings/GeneralTabContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class LLMConfigWindow;

/** The generator's settings: a desktop window titled "Settings", always on top, with the tabs
    "General", "Drums", "AI" and "About" on its left edge. Every control stores its setting and
    saves at once; there is no OK or Cancel.

    The left panel opens it and keeps only a safe pointer: the window deletes itself when closed
    (close button or Escape) and may outlive the plug-in window. It never outlives the plug-in's
    code: when the last editor and processor of the module are gone, JUCE's shutdown deletes it
    (with the provider window it opened). Without a display it is built but never put on the
    desktop. Message thread only.
*/
class SettingsWindow : public juce::DocumentWindow,
                       private juce::DeletedAtShutdown
{
public:
    /** Builds and shows the window, centred over `parent` (may be null). */
    explicit SettingsWindow (juce::Component* parent);
    ~SettingsWindow() override;

    std::function<void()> onClose;

    void closeButtonPressed() override;
    float getDesktopScaleFactor() const override { return desktopScale; }

    /** Opens the provider window (at most one) and brings it to the front. */
    void openProviderConfiguration();

    class SettingsContent;

    // For tests.
    SettingsContent& getContent() noexcept { return *content; }
    LLMConfigWindow* getProviderWindow() noexcept;

    static constexpr int windowSize = 500;

private:
    SettingsContent* content = nullptr;   // owned by the window as its content
    juce::Component::SafePointer<juce::Component> providerWindow;
    juce::Component::SafePointer<juce::Component> parentComponent;
    float desktopScale = 1.0f;
    bool closedByUser = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};

/** What the window holds: the tabs and their four pages, drawn with a look-and-feel of its own. */
class SettingsWindow::SettingsContent : public juce::Component
{
public:
    explicit SettingsContent (SettingsWindow& window);
    ~SettingsContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    class SettingsTabs : public juce::TabbedComponent
    {
    public:
        SettingsTabs();
        void currentTabChanged (int newIndex, const juce::String& name) override;
    };

    SettingsTabs& getTabs() noexcept { return *tabs; }
    AITabContent& getAITab() noexcept { return *aiTab; }
    GeneralTabContent& getGeneralTab() noexcept { return *generalTab; }
    DrumsTabContent& getDrumsTab() noexcept { return *drumsTab; }
    AboutTabContent& getAboutTab() noexcept { return *aboutTab; }

private:
    std::unique_ptr<SettingsTabs> tabs;
    std::unique_ptr<AITabContent> aiTab;
    std::unique_ptr<GeneralTabContent> generalTab;
    std::unique_ptr<DrumsTabContent> drumsTab;
    std::unique_ptr<AboutTabContent> aboutTab;
    MelvantaLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsContent)
};
