/*
 * Builds the settings window around a tabbed content component and ties it to the provider window
 * it can open. The constructor makes the content, puts the window on the desktop, places it and
 * shows it. The AI tab's callback leads back to openProviderConfiguration, and the provider
 * window's callback refreshes that tab; both go through safe pointers, so neither reaches a
 * deleted settings window. The close button and Escape meet in closeButtonPressed, which ends in
 * self-deletion, so the window must be created with new.
 */
#include "ui/settings/SettingsWindow.h"

#include "core/PluginLogger.h"
#include "ui/settings/LLMConfigWindow.h"

namespace
{
    bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    // Takes the scale from the parent, else the focused component, else the active window, and
    // never goes below 1: 1.5 stays 1.5, 0.8 becomes 1.0, and no component at all gives 1.0.
    float scaleOf (juce::Component* parent)
    {
        auto* from = parent;
        if (from == nullptr)
            from = juce::Component::getCurrentlyFocusedComponent();
        if (from == nullptr)
            from = juce::TopLevelWindow::getActiveTopLevelWindow();
        const auto scale = from != nullptr ? juce::Component::getApproximateScaleFactorForComponent (from) : 1.0f;
        return juce::jmax (1.0f, scale);
    }

    // The search starts at `from` itself; a null start or a chain without a Target gives null.
    template <typename Target>
    Target* findAncestor (juce::Component* from)
    {
        for (auto* c = from; c != nullptr; c = c->getParentComponent())
            if (auto* target = dynamic_cast<Target*> (c))
                return target;
        return nullptr;
    }
}

//==============================================================================
SettingsWindow::SettingsWindow (juce::Component* parent)
    : juce::DocumentWindow ("Settings", juce::Colour (0xff232323), juce::DocumentWindow::closeButton, false),
      parentComponent (parent),
      desktopScale (scaleOf (parent))
{
    content = new SettingsContent (*this);
    setContentOwned (content, false);
    setResizable (false, false);
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
    // The base constructor was told to stay off the desktop, because the getDesktopScaleFactor
    // override cannot be reached from there; by now desktopScale is set.
    if (hasDisplay())
        addToDesktop();

    if (parent != nullptr && parent->isShowing())
        centreAroundComponent (parent, windowSize, windowSize);
    else if (hasDisplay())
        centreWithSize (windowSize, windowSize);
    else
        setSize (windowSize, windowSize);

    setVisible (true);
    PluginLogger::getInstance().debug ("SettingsWindow: Opened");
}

SettingsWindow::~SettingsWindow()
{
    // Still false when something other than closeButtonPressed deletes the window, such as JUCE's
    // shutdown.
    if (! closedByUser)
        PluginLogger::getInstance().info ("SettingsWindow: Closed with the plug-in");
    // The provider window goes first, while the content its onClose callback reaches still exists.
    // The pointer is null if that window has already gone, and deleting null does nothing.
    delete providerWindow.getComponent();
    clearContentComponent();
}

LLMConfigWindow* SettingsWindow::getProviderWindow() noexcept
{
    return dynamic_cast<LLMConfigWindow*> (providerWindow.getComponent());
}

void SettingsWindow::closeButtonPressed()
{
    PluginLogger::getInstance().debug ("SettingsWindow: Closed");
    closedByUser = true;
    // Runs while the window is still whole, and must not delete it, since the delete follows.
    // After that no member may be touched.
    if (onClose)
        onClose();
    delete this;
}

void SettingsWindow::openProviderConfiguration()
{
    // The safe pointer turns null once the provider window is deleted, so a later call builds a
    // new one.
    if (providerWindow == nullptr)
    {
        auto* window = new LLMConfigWindow (this);
        providerWindow = window;
        juce::Component::SafePointer<SettingsWindow> safe (this);
        window->onClose = [safe] {
            if (auto* self = safe.getComponent())
                self->getContent().getAITab().refreshProviders();
        };
        window->setVisible (true);
    }

    if (providerWindow != nullptr && providerWindow->isOnDesktop())
        providerWindow->toFront (true);
}

//==============================================================================
SettingsWindow::SettingsContent::SettingsTabs::SettingsTabs() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft) {}

void SettingsWindow::SettingsContent::SettingsTabs::currentTabChanged (int, const juce::String&)
{
    // Adding the first tab selects it and calls this before the tabs have a parent; the search
    // then finds no window and nothing happens.
    if (auto* window = findAncestor<SettingsWindow> (this); window != nullptr && window->isOnDesktop())
        window->toFront (true);
}

SettingsWindow::SettingsContent::SettingsContent (SettingsWindow& window)
{
    tabs = std::make_unique<SettingsTabs>();
    setLookAndFeel (&lookAndFeel);

    aiTab = std::make_unique<AITabContent>();
    generalTab = std::make_unique<GeneralTabContent>();
    drumsTab = std::make_unique<DrumsTabContent>();
    aboutTab = std::make_unique<AboutTabContent>();

    juce::Component::SafePointer<SettingsWindow> safe (&window);
    aiTab->onConfigureProviders = [safe] {
        if (auto* w = safe.getComponent())
            w->openProviderConfiguration();
    };

    // The strip is on the left, so the depth is its width: of the window's 500, about 420 remain
    // for a page.
    tabs->setTabBarDepth (80);
    const juce::Colour tabColour (0xff242424);
    // `false` leaves each page with its unique_ptr; the tabs must not delete it too.
    tabs->addTab ("General", tabColour, generalTab.get(), false);
    tabs->addTab ("Drums", tabColour, drumsTab.get(), false);
    tabs->addTab ("AI", tabColour, aiTab.get(), false);
    tabs->addTab ("About", tabColour, aboutTab.get(), false);
    addAndMakeVisible (*tabs);
    setWantsKeyboardFocus (true);
}

SettingsWindow::SettingsContent::~SettingsContent()
{
    // Detaches the pages before their owners destroy them.
    tabs->clearTabs();
    tabs.reset();
    // `lookAndFeel` is declared last and so destroyed first; the content must let go of it before
    // that.
    setLookAndFeel (nullptr);
}

void SettingsWindow::SettingsContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void SettingsWindow::SettingsContent::resized()
{
    tabs->setBounds (getLocalBounds());
}

bool SettingsWindow::SettingsContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    // This deletes the window and this content with it, so only the plain return may follow.
    if (auto* window = findAncestor<SettingsWindow> (this))
        window->closeButtonPressed();
    return true;
}
