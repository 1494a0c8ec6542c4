/*
 * Opens the settings window and checks its layout, its keyboard handling and how its AI tab and
 * provider window keep in step with the stored settings. Each test calls open(), which creates the
 * window, tracks it with a SafePointer and counts onClose calls. Closing deletes the window, so
 * after that only the SafePointer may be asked. Whether a change was saved is read from the
 * settings file itself, not from the manager in memory.
 */
#include "tests/ui/settings/SettingsTestSupport.h"
#include "ui/settings/LLMConfigWindow.h"
#include "ui/settings/SettingsWindow.h"

namespace
{
    juce::KeyPress escape (juce::ModifierKeys mods = {})
    {
        return juce::KeyPress (juce::KeyPress::escapeKey, mods, 0);
    }
}

class SettingsWindowTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        start();
    }

    void TearDown() override
    {
        delete window.getComponent();
        SettingsTest::TearDown();
    }

    SettingsWindow& open()
    {
        // Created with new and not owned here, because the window deletes itself when it closes;
        // TearDown deletes it only if it is still open.
        auto* w = new SettingsWindow (nullptr);
        window = w;
        w->onClose = [this] { ++closes; };
        return *w;
    }

    juce::Component::SafePointer<SettingsWindow> window;
    int closes = 0;
};

TEST_F (SettingsWindowTest, window_titleSizeTabsAndTheirOrder)
{
    auto& w = open();
    EXPECT_EQ (w.getName(), "Settings");
    EXPECT_EQ (w.getWidth(), SettingsWindow::windowSize);
    EXPECT_EQ (w.getHeight(), SettingsWindow::windowSize);
    EXPECT_TRUE (w.isAlwaysOnTop());
    EXPECT_FALSE (w.isResizable());
    EXPECT_TRUE (w.isVisible());

    auto& tabs = w.getContent().getTabs();
    EXPECT_EQ (tabs.getTabbedButtonBar().getOrientation(), juce::TabbedButtonBar::TabsAtLeft);
    EXPECT_EQ (tabs.getTabBarDepth(), 80);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "General", "Drums", "AI", "About" }));
    // Contents are compared by address, which ties each tab's name to the component behind it and
    // not merely to the order of names.
    EXPECT_EQ (tabs.getTabContentComponent (0), &w.getContent().getGeneralTab());
    EXPECT_EQ (tabs.getTabContentComponent (1), &w.getContent().getDrumsTab());
    EXPECT_EQ (tabs.getTabContentComponent (2), &w.getContent().getAITab());
    EXPECT_EQ (tabs.getTabContentComponent (3), &w.getContent().getAboutTab());
    EXPECT_EQ (tabs.getTabBackgroundColour (2), juce::Colour (0xff242424));
}

TEST_F (SettingsWindowTest, escape_closesOnlyWithoutModifiersAndCallsOnClose)
{
    auto& w = open();
    for (auto mods : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
    {
        // False tells JUCE that the key was not used, so it can travel on to other components.
        EXPECT_FALSE (w.getContent().keyPressed (escape (mods)));
        EXPECT_NE (window.getComponent(), nullptr);
    }
    EXPECT_FALSE (w.getContent().keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (w.getContent().keyPressed (escape()));
    // The key press deleted the window, so w is dangling from here on and only the SafePointer can
    // be read.
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (closes, 1);
}

TEST_F (SettingsWindowTest, generalAndAiSwitches_storeAndSaveAtOnce)
{
    auto& w = open();
    auto& general = w.getContent().getGeneralTab();
    EXPECT_TRUE (general.getTooltipsToggle().getState());
    // The press alone flips the switch: no mouseUp follows. The event carries a single click
    // without a drag.
    general.getTooltipsToggle().mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &general, &general, {}, {}, {}, 1, false });
    EXPECT_FALSE ((bool) readConfigJson()["tooltipsEnabled"]);

    // One switch writes all six fields, the other five unchanged.
    auto& ai = w.getContent().getAITab();
    for (int i = 0; i < AITabContent::numSwitches; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (ai.getSwitch (i).getState());
        // Calls the callback with the new value, as a click on the switch would.
        ai.getSwitch (i).onToggle (false);
        const auto stored = readConfigJson()["postProcessToggles"];
        const char* keys[] { "quantize", "clampPitch", "enforceKey", "limitPolyphony", "clampDuration", "trimToLength" };
        // The switches go off one after another and none comes back on, so after step i the keys 0
        // to i are false and the rest true. After i = 2, for example, quantize, clampPitch and
        // enforceKey are off and the other three still on. This needs the keys listed in the order
        // of the switches.
        for (int k = 0; k < AITabContent::numSwitches; ++k)
            EXPECT_EQ ((bool) stored[keys[k]], k > i) << keys[k];
    }
    EXPECT_EQ (ai.getSwitchLabel (0).getText(), "Quantize (Grid Snap)");
    EXPECT_EQ (ai.getSwitchLabel (5).getText(), "Trim to Length");
    // Left column: the first three; right column: the last three.
    EXPECT_EQ (ai.getSwitch (3).getY(), ai.getSwitch (0).getY());
    // Switch 2 is the last of the left column, so being right of it and level with switch 0 puts
    // switch 3 at the top of the right column.
    EXPECT_GT (ai.getSwitch (3).getX(), ai.getSwitch (2).getX());
    EXPECT_EQ (ai.getSwitch (0).getWidth(), 40);
    EXPECT_EQ (ai.getSwitch (0).getHeight(), 20);
}

TEST_F (SettingsWindowTest, providerCombo_listsNamedEntriesSelectsTheDefaultAndStoresAChoice)
{
    auto& settings = SettingsManager::getInstance();
    auto& ai = open().getContent().getAITab();

    // A fresh file: the built-in service's entry stays the default.
    EXPECT_EQ (settings.getDefaultProviderId(), SettingsManager::builtInProviderId);
    EXPECT_EQ (ai.getSelectedProviderId(), SettingsManager::builtInProviderId);
    EXPECT_EQ (ai.getProviderCombo().getText(), "Melvanta AI");
    const auto count = ai.getProviderCombo().getNumItems();
    EXPECT_EQ (count, settings.getProviders().size());

    // Choosing another entry stores it at once.
    const auto providers = settings.getProviders();
    const auto other = providers.getReference (0);
    // Row 0 must not be the entry already selected, or choosing it would change nothing and the
    // combo would send no notification.
    ASSERT_NE (other.id, SettingsManager::builtInProviderId);
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected", so id 1 is providers[0].
    ai.getProviderCombo().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (readConfigJson()["ui"]["defaultProviderId"].toString(), other.id);

    // An entry without a name has no item; as the default it leaves the combo without a selection.
    LLMProviderEntry unnamed;
    // Built by hand and given straight to the settings, because the provider form does not save an
    // entry without a name.
    unnamed.id = juce::Uuid().toString();
    unnamed.type = "openai-compatible";
    juce::String error;
    settings.addProvider (unnamed, error);
    settings.setDefaultProviderId (unnamed.id);
    // The combo does not watch the settings; it has to be told to read them again.
    ai.refreshProviders();
    EXPECT_EQ (ai.getProviderCombo().getNumItems(), count);
    EXPECT_EQ (ai.getProviderCombo().getSelectedId(), 0);
    // With nothing selected the tab keeps the last id it had, here the choice made above.
    EXPECT_EQ (ai.getSelectedProviderId(), other.id) << "left unchanged";
}

TEST_F (SettingsWindowTest, providerWindow_opensOnceAndItsCloseRefreshesTheCombo)
{
    auto& w = open();
    auto& ai = w.getContent().getAITab();
    const auto before = ai.getProviderCombo().getNumItems();

    ai.getConfigureButton().onClick();
    // A plain pointer, valid only until closeButtonPressed() below; it serves to compare the two
    // addresses.
    auto* config = w.getProviderWindow();
    ASSERT_NE (config, nullptr);
    ai.getConfigureButton().onClick();
    EXPECT_EQ (w.getProviderWindow(), config) << "at most one provider window";

    config->getContent().onNewClicked();
    config->getContent().getNameField().setText ("Local", true);
    // The endpoint stays as New filled it, so name and model are enough for a form that can be
    // saved.
    config->getContent().getModelField().setText ("m", true);
    config->onSaveClicked();
    EXPECT_EQ (ai.getProviderCombo().getNumItems(), before) << "the combo follows only when the window closes";

    config->closeButtonPressed();
    EXPECT_EQ (w.getProviderWindow(), nullptr);
    EXPECT_EQ (ai.getProviderCombo().getNumItems(), before + 1);
    // Indexes start at 0, so the old item count is the index of the one item added at the end.
    EXPECT_EQ (ai.getProviderCombo().getItemText (before), "Local");

    // The settings window takes an open provider window with it.
    ai.getConfigureButton().onClick();
    // Watches the second window through a SafePointer, since it is deleted along with the settings
    // window and a plain pointer could not show that.
    juce::Component::SafePointer<juce::Component> second (w.getProviderWindow());
    ASSERT_NE (second.getComponent(), nullptr);
    w.closeButtonPressed();
    EXPECT_EQ (second.getComponent(), nullptr);
}
