#pragma once

#include "core/LLMProviderEntry.h"
#include "ui/common/MelvantaHelpOverlay.h"
#include "ui/common/MelvantaLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The provider window ("Configure AI/LLM Providers"): the provider entries of the settings on
    the left, a form for the selected one on the right with a connection test, Save, Cancel and
    Help.

    Keys are shown only as a mask (all but the last four characters replaced by "•", behind the
    password character) and go to the credential store through the settings store, never into
    config.json or the log; while the key field still holds a "•", Save and Test use the stored
    key. The built-in service's entry cannot be removed, nor can the default entry. A form with
    an empty name, model or an endpoint that is not an http(s) address cannot be saved.

    The window deletes itself when closed. Results of a test or of a deletion answer that arrive
    after it closed are dropped. Message thread only (the test request runs on the provider's
    own thread).
*/
class LLMConfigWindow : public juce::DocumentWindow
{
public:
    /** Builds and shows the window, centred on `openedFrom` (may be null). */
    explicit LLMConfigWindow (juce::Component* openedFrom);
    ~LLMConfigWindow() override;

    std::function<void()> onClose;

    void closeButtonPressed() override;
    float getDesktopScaleFactor() const override { return desktopScale; }

    void onSaveClicked();
    void onRemoveClicked();
    void onTestClicked();

    /** The key as the form shows a stored one: "•" for all but the last four of five or more characters. */
    static juce::String maskKey (const juce::String& key);

    /** True when the text is an http:// or https:// address with a host. */
    static bool isUsableEndpoint (const juce::String& endpoint);

    class ConfigContent;
    ConfigContent& getContent() noexcept { return *content; }

private:
    ConfigContent* content = nullptr;   // owned by the window
    juce::Component::SafePointer<juce::Component> opener;
    float desktopScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LLMConfigWindow)
};

class LLMConfigWindow::ConfigContent : public juce::Component,
                                       public juce::ListBoxModel
{
public:
    explicit ConfigContent (LLMConfigWindow& owner);
    ~ConfigContent() override;

    void loadProviders();
    void showProvider (const juce::String& id);
    void clearForm();
    void onNewClicked();
    void applyTypePreset();
    void updateFormForProvider();
    void updateSaveButtonState();
    void showConfigHelp();

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The entry the form would save now. */
    LLMProviderEntry entryFromForm() const;
    /** The key Save and Test use: the field, or the stored key while the field holds a "•". */
    juce::String keyFromForm() const;

    // For tests.
    juce::ListBox& getList() noexcept { return list; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    juce::TextEditor& getEndpointField() noexcept { return endpointField; }
    juce::TextEditor& getModelField() noexcept { return modelField; }
    juce::TextEditor& getKeyField() noexcept { return keyField; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }
    juce::TextButton& getTestButton() noexcept { return testButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    MelvantaHelpOverlay& getHelpOverlay() noexcept { return helpOverlay; }
    juce::HyperlinkButton& getHelpLink() noexcept { return helpLink; }
    const juce::Array<LLMProviderEntry>& getProviders() const noexcept { return providers; }
    const juce::String& getCurrentProviderId() const noexcept { return currentProviderId; }

private:
    friend class LLMConfigWindow;
    void setStatus (const juce::String& text, juce::uint32 colour);
    void selectRow (int row);
    bool isBuiltIn() const;

    LLMConfigWindow& window;
    juce::Array<LLMProviderEntry> providers;
    juce::String currentProviderId, defaultProviderId, storedApiKey;

    juce::ListBox list { "Providers", this };
    juce::TextButton addButton { "+" }, removeButton { "-" };
    juce::Label nameLabel, typeLabel, endpointLabel, modelLabel, keyLabel;
    juce::TextEditor nameField, endpointField, modelField, keyField;
    juce::ComboBox typeBox;
    juce::TextButton testButton { "Test Connection" };
    juce::Label statusLabel;
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" }, helpButton { "Help" };
    MelvantaLookAndFeel lookAndFeel;
    MelvantaHelpOverlay helpOverlay;
    juce::HyperlinkButton helpLink;   // the help bubble's way to the manual on the web site

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigContent)
};
