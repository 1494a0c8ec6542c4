/*
 * Lets the user edit, test, add and remove LLM provider entries held by SettingsManager.
 * ConfigContent keeps a copy of the entry list for drawing and a form for one entry, tied together
 * by currentProviderId; the window's handlers turn the form into an entry and save it or send a
 * test request with it. After a save or removal the list is read again from the settings and a row
 * is selected, which refills the form. Dialog and request callbacks reach the window through safe
 * pointers, because it deletes itself on closing.
 */
#include "ui/settings/LLMConfigWindow.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "llm/LLMProvider.h"
#include "platform/WebBrowser.h"
#include "ui/settings/AboutTabContent.h"
#include "ui/settings/SettingsDialogs.h"

namespace
{
    // Doubles as the marker of a masked key: maskKey puts it in, and keyFromForm looks for it to
    // tell an untouched key from a typed one.
    const juce::String bullet (juce::CharPointer_UTF8 ("\xe2\x80\xa2"));
    const juce::String builtInId (SettingsManager::builtInProviderId);

    void info (const juce::String& message) { PluginLogger::getInstance().info (message); }

    bool hasDisplay()
    {
        // Without a display the constructor neither adds the window to the desktop nor centres it,
        // and only gives it a size.
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    juce::String defaultEndpointFor (int typeItem)
    {
        // The argument is an item id of the type box: 2 is Gemini, and any other value, including
        // 0 for no selection, gets the OpenAI address.
        return typeItem == 2 ? SettingsManager::defaultGeminiEndpoint : SettingsManager::defaultOpenAIEndpoint;
    }
}

//==============================================================================
juce::String LLMConfigWindow::maskKey (const juce::String& key)
{
    // A key this short carries no bullet, so keyFromForm returns the field's text, which is the
    // same key.
    if (key.length() < 5)
        return key;
    // An eight-character key ending in 2345 becomes four bullets and 2345. Even a five-character
    // key gets one bullet, enough for keyFromForm to recognise the mask.
    return juce::String::repeatedString (bullet, key.length() - 4) + key.getLastCharacters (4);
}

bool LLMConfigWindow::isUsableEndpoint (const juce::String& endpoint)
{
    const auto lower = endpoint.toLowerCase();
    if (! (lower.startsWith ("http://") || lower.startsWith ("https://")))
        return false;
    // Blanks at the ends count as well, so callers trim the text first.
    if (endpoint.containsAnyOf (" \t\r\n"))
        return false;
    const juce::URL url (endpoint);
    return url.isWellFormed() && url.getDomain().isNotEmpty() && ! url.getDomain().startsWithChar (':');
}

LLMConfigWindow::LLMConfigWindow (juce::Component* openedFrom)
    : juce::DocumentWindow ("Configure AI/LLM Providers", juce::Colour (0xff555555), juce::DocumentWindow::closeButton, false),
      opener (openedFrom)
{
    // Takes over the opener's scale but never goes below 1: an opener at 1.5 gives 1.5, one at
    // 0.75 gives 1.0. It has to be set before addToDesktop, since getDesktopScaleFactor reports
    // it.
    const auto scale = openedFrom != nullptr ? juce::Component::getApproximateScaleFactorForComponent (openedFrom) : 1.0f;
    desktopScale = juce::jmax (1.0f, scale);

    content = new ConfigContent (*this);
    // The window takes ownership here; the raw content pointer stays only for access and must not
    // be deleted by hand.
    setContentOwned (content, true);
    setResizable (true, true);
    setResizeLimits (600, 350, 2000, 2000);
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
    // The base class was told not to add itself to the desktop, so that the scale, the title bar
    // and the content are in place before the native window is made.
    if (hasDisplay())
        addToDesktop();
    if (openedFrom != nullptr && openedFrom->isShowing())
        centreAroundComponent (openedFrom, 800, 450);
    else if (hasDisplay())
        centreWithSize (800, 450);
    else
        setSize (800, 450);
    setVisible (true);
}

LLMConfigWindow::~LLMConfigWindow()
{
    // Deletes the content while this object's own members still exist, because the content holds a
    // reference back to the window.
    clearContentComponent();
}

void LLMConfigWindow::closeButtonPressed()
{
    // Called while the window still exists, so the owner can drop its pointer. The callback must
    // not delete the window, which is still used below.
    if (onClose)
        onClose();
    setVisible (false);
    // The window therefore has to be created with new, and no caller may touch it after this call.
    // The Cancel button ends here too.
    delete this;
}

void LLMConfigWindow::onSaveClicked()
{
    auto& c = *content;
    c.updateSaveButtonState();   // the fields' change messages may still be queued
    if (! c.saveButton.isEnabled())
        return;

    const auto entry = c.entryFromForm();
    PluginLogger::getInstance().debug (c.keyField.getText().contains (bullet)
                                           ? "LLMConfigWindow::onSaveClicked - Using original API key (not modified)"
                                           : "LLMConfigWindow::onSaveClicked - Using edited API key");

    auto& settings = SettingsManager::getInstance();
    // An id found in the list means an update; a fresh id from onNewClicked is not there yet and
    // leads to addProvider.
    bool exists = false;
    for (const auto& p : c.providers)
        exists = exists || p.id == entry.id;

    juce::String error;
    // The result speaks only of the key: the entry itself is kept either way, so the settings are
    // saved in both cases.
    const bool keyStored = exists ? settings.updateProvider (entry.id, entry, error) : settings.addProvider (entry, error);
    settings.save();

    // Reloading selects the built-in entry or the first row, so the loop then goes back to the
    // entry just saved. Showing it again also replaces a newly typed key with its mask.
    c.loadProviders();
    for (int i = 0; i < c.providers.size(); ++i)
        if (c.providers.getReference (i).id == entry.id)
            c.selectRow (i);

    // A key the credential store refused is not saved, and the user has to know.
    if (keyStored)
        SettingsDialogs::showAlert (juce::MessageBoxIconType::InfoIcon, "Success", "Provider saved successfully!", this);
    else
        SettingsDialogs::showAlert (juce::MessageBoxIconType::WarningIcon, "API Key Not Stored",
                                    "The provider was saved without its API key.\n" + error, this);
}

void LLMConfigWindow::onRemoveClicked()
{
    auto& c = *content;
    const juce::String prefix ("LLMConfigWindow::onRemoveClicked - ");
    const auto row = c.list.getSelectedRow();
    info (prefix + "Selected row: " + juce::String (row));
    info (prefix + "Providers array size: " + juce::String (c.providers.size()));
    // Nothing selected gives -1, and a row past the end of the list is refused as well.
    if (row < 0 || row >= c.providers.size())
        return info (prefix + "Invalid selection, returning");

    const auto entry = c.providers[row];
    info (prefix + "Provider to remove: " + entry.name + " (ID: " + entry.id + ")");
    // Checked here although the remove button is disabled for this entry, since the method is
    // public and can be called without the button.
    if (entry.id == builtInId)
        return info (prefix + "Cannot remove Melvanta AI");
    if (entry.id == c.defaultProviderId)
    {
        info (prefix + "Cannot remove default provider");
        SettingsDialogs::showAlert (juce::MessageBoxIconType::WarningIcon, "Cannot Remove Default Provider",
                                    "This is the default provider. Please set another provider as default before removing this one.",
                                    this);
        return;
    }

    info (prefix + "Showing confirmation dialog");
    juce::Component::SafePointer<LLMConfigWindow> safe (this);
    SettingsDialogs::confirm (
        "Confirm Deletion", "Are you sure you want to delete '" + entry.name + "'?",
        [safe, row, id = entry.id, name = entry.name, prefix] (bool ok) {
        auto* self = safe.getComponent();
        if (self == nullptr)
            return;
        auto& cc = *self->content;
        info (prefix + "Confirmation result: " + (ok ? "OK" : "Cancel"));
        if (! ok)
            return info (prefix + "User cancelled deletion");

        info (prefix + "User confirmed, removing provider: " + name);
        auto& settings = SettingsManager::getInstance();
        settings.removeProvider (id);
        settings.save();
        info (prefix + "Provider removed and saved, refreshing UI");
        // Clearing the selection first makes the later selectRow count as a change, even when the
        // same row number is chosen again.
        cc.list.deselectAllRows();
        // The copy has to be renewed before updateContent, which asks getNumRows for its size.
        cc.providers = settings.getProviders();
        cc.defaultProviderId = settings.getDefaultProviderId();
        info (prefix + "Reloaded providers, new size: " + juce::String (cc.providers.size()));
        cc.list.updateContent();
        cc.list.repaint();
        info (prefix + "UI refreshed");
        if (cc.providers.size() > 0)
        {
            // Keeps the position where possible: removing row 0 of three selects the new row 0,
            // while removing row 2 of three leaves two entries and selects row 1.
            const auto r = juce::jmin (cc.providers.size() - 1, row);
            info (prefix + "Selecting row: " + juce::String (r));
            cc.selectRow (r);
        }
        else
        {
            info (prefix + "No providers left, clearing form");
            cc.clearForm();
        }
        },
        this);
}

void LLMConfigWindow::onTestClicked()
{
    auto& c = *content;
    // Stays disabled until a callback or the error branch below enables it again, so a second
    // click cannot start a parallel test. Each way out has to restore it.
    c.testButton.setEnabled (false);
    c.setStatus ("Testing...", 0xffffff00);

    const auto type = c.typeBox.getSelectedId() == 2 ? juce::String ("gemini") : juce::String ("openai-compatible");
    info (c.keyField.getText().contains (bullet) ? "LLMConfigWindow::onTestClicked - Using original API key (masked in UI)"
                                                 : "LLMConfigWindow::onTestClicked - Using edited API key");

    // Built from the form, so values can be tried before they are saved.
    auto entry = c.entryFromForm();
    entry.type = type;
    auto provider = createLLMProvider (entry);
    if (provider == nullptr)
    {
        c.setStatus ("[ERROR] Invalid provider type", 0xffff0000);
        c.testButton.setEnabled (true);
        return;
    }

    juce::Component::SafePointer<LLMConfigWindow> safe (this);
    provider->generate (
        "Reply with just the word 'OK'", "You are a test assistant", 0.0f,
        [safe] (const juce::String&) {
        if (auto* self = safe.getComponent())
        {
            self->content->setStatus ("[OK] Connection successful", 0xff008000);
            self->content->testButton.setEnabled (true);
        }
        },
        [safe] (const juce::String& error) {
        if (auto* self = safe.getComponent())
        {
            self->content->setStatus ("Connection failed", 0xffff0000);
            self->content->testButton.setEnabled (true);
            SettingsDialogs::showAlert (juce::MessageBoxIconType::WarningIcon, "Connection Failed", error, self);
        }
    });
}

//==============================================================================
LLMConfigWindow::ConfigContent::ConfigContent (LLMConfigWindow& owner) : window (owner)
{
    list.setRowHeight (30);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff2a2a2a));
    addAndMakeVisible (list);

    addButton.onClick = [this] { onNewClicked(); };
    removeButton.onClick = [this] { window.onRemoveClicked(); };
    addAndMakeVisible (addButton);
    addAndMakeVisible (removeButton);

    const std::pair<juce::Label*, const char*> labels[] { { &nameLabel, "Name:" }, { &typeLabel, "Type:" }, { &endpointLabel, "Endpoint:" }, { &modelLabel, "Model:" }, { &keyLabel, "API Key:" } };
    for (auto& [label, text] : labels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
        addAndMakeVisible (label);
    }

    nameField.setName ("Name");
    endpointField.setName ("Endpoint");
    modelField.setName ("Model");
    keyField.setName ("API Key");
    typeBox.setName ("Type");
    // These three texts decide whether Save is enabled. The key field has no such handler because
    // an empty key does not block saving.
    for (auto* field : { &nameField, &endpointField, &modelField })
    {
        field->onTextChange = [this] { updateSaveButtonState(); };
        addAndMakeVisible (field);
    }
    keyField.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    addAndMakeVisible (keyField);

    typeBox.addItem ("OpenAI-Compatible", 1);
    typeBox.addItem ("Gemini", 2);
    // The preset runs first because it may fill in the endpoint that the Save check then reads.
    typeBox.onChange = [this] {
        applyTypePreset();
        updateSaveButtonState();
    };
    // The notification arrives later through the message loop, which is why the constructor calls
    // applyTypePreset itself at its end.
    typeBox.setSelectedId (1, juce::sendNotificationAsync);
    addAndMakeVisible (typeBox);

    testButton.onClick = [this] { window.onTestClicked(); };
    addAndMakeVisible (testButton);

    statusLabel.setText (juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8b Not tested")), juce::dontSendNotification);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);

    saveButton.onClick = [this] { window.onSaveClicked(); };
    cancelButton.onClick = [this] { window.closeButtonPressed(); };
    helpButton.onClick = [this] { showConfigHelp(); };
    for (auto* b : { &saveButton, &cancelButton, &helpButton })
        addAndMakeVisible (b);

    helpLink.setButtonText ("Melvanta manual on the web site");
    helpLink.setFont (juce::Font (14.0f), false, juce::Justification::centredLeft);
    helpLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff00b4d8));
    // The link has no URL of its own; this handler opens the page.
    helpLink.onClick = [] { platform::openInBrowser (AboutTabContent::webSiteAddress); };

    setLookAndFeel (&lookAndFeel);
    setSize (800, 450);
    // Comes after all widgets are set up, because selecting a row fills the form and lays it out.
    loadProviders();
    applyTypePreset();
}

LLMConfigWindow::ConfigContent::~ConfigContent()
{
    // The children draw with this member through their parent, so it is released before the
    // members are destroyed.
    setLookAndFeel (nullptr);
}

bool LLMConfigWindow::ConfigContent::isBuiltIn() const
{
    return currentProviderId == builtInId;
}

void LLMConfigWindow::ConfigContent::setStatus (const juce::String& text, juce::uint32 colour)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (colour));
}

void LLMConfigWindow::ConfigContent::selectRow (int row)
{
    list.selectRow (row, false, true);
    // selectRow notifies only on a change; a row already selected is shown again here.
    if (row >= 0 && row < providers.size() && currentProviderId != providers.getReference (row).id)
        showProvider (providers.getReference (row).id);
}

void LLMConfigWindow::ConfigContent::loadProviders()
{
    auto& settings = SettingsManager::getInstance();
    providers = settings.getProviders();
    defaultProviderId = settings.getDefaultProviderId();
    list.updateContent();
    list.repaint();
    if (providers.isEmpty())
        return;

    // Row 0 is the fallback when the list holds no built-in entry.
    int row = 0;
    for (int i = 0; i < providers.size(); ++i)
        if (providers.getReference (i).id == builtInId)
            row = i;
    // Dropping both the selection and the current id makes selectRow fill the form anew, even for
    // the entry already shown.
    list.deselectAllRows();
    currentProviderId = {};
    selectRow (row);
}

void LLMConfigWindow::ConfigContent::showProvider (const juce::String& id)
{
    // Set first, because the layout and the Save check at the end ask isBuiltIn, which compares
    // this id.
    currentProviderId = id;
    const auto entry = SettingsManager::getInstance().getProviderById (id);
    nameField.setText (entry.name, true);
    endpointField.setText (entry.endpoint, true);
    modelField.setText (entry.model, true);
    // Kept in full beside the field, which receives only the mask; keyFromForm falls back on it.
    storedApiKey = entry.apiKey;
    keyField.setText (maskKey (storedApiKey), false);
    // If this changes the type, onChange runs later, with the fields already filled;
    // applyTypePreset then leaves a loaded endpoint alone and fills only an empty one.
    typeBox.setSelectedId (entry.type == "gemini" ? 2 : 1, juce::sendNotificationAsync);
    setStatus ("Not tested", 0xff808080);
    updateFormForProvider();
    updateSaveButtonState();
}

void LLMConfigWindow::ConfigContent::clearForm()
{
    // With no id the form belongs to no entry, and updateSaveButtonState keeps Save disabled.
    currentProviderId = {};
    storedApiKey = {};
    for (auto* field : { &nameField, &endpointField, &modelField, &keyField })
        field->setText ({}, true);
    typeBox.setSelectedId (1, juce::sendNotificationAsync);
    setStatus ("Not tested", 0xff808080);
    updateFormForProvider();
    updateSaveButtonState();
}

void LLMConfigWindow::ConfigContent::onNewClicked()
{
    clearForm();
    // Has to follow clearForm, which empties the id. The new entry lives only in the form until
    // Save, which stays disabled until a model is entered.
    currentProviderId = juce::Uuid().toString();
    nameField.setText ("New Provider", true);
    applyTypePreset();
    storedApiKey = {};
    updateFormForProvider();
    updateSaveButtonState();
}

void LLMConfigWindow::ConfigContent::applyTypePreset()
{
    const auto address = defaultEndpointFor (typeBox.getSelectedId());
    // The grey hint follows the type each time, but the text is written only into an empty field,
    // so an address already there survives a change of type.
    endpointField.setTextToShowWhenEmpty (address, juce::Colour (0xff808080));
    if (endpointField.isEmpty())
        endpointField.setText (address, true);
}

void LLMConfigWindow::ConfigContent::updateFormForProvider()
{
    const bool builtIn = isBuiltIn();
    // The built-in entry leaves only its key to edit, so the key label and field are not in this
    // list.
    for (auto* c : std::initializer_list<juce::Component*> { &nameField, &typeLabel, &typeBox, &endpointLabel, &endpointField,
                                                             &modelLabel, &modelField })
        c->setVisible (! builtIn);

    nameLabel.setText (builtIn ? "Melvanta AI" : "Name:", juce::dontSendNotification);
    nameLabel.setFont (builtIn ? juce::Font (16.0f, juce::Font::bold) : juce::Font (14.0f));
    keyLabel.setText ("API Key:", juce::dontSendNotification);
    removeButton.setEnabled (! builtIn);
    // Called directly because the layout depends on the kind of entry as well as on the size, and
    // the size has not changed here.
    resized();
    repaint();
}

void LLMConfigWindow::ConfigContent::updateSaveButtonState()
{
    // The other fields are hidden for this entry, so their contents must not block saving.
    if (isBuiltIn())
        return saveButton.setEnabled (true);

    saveButton.setEnabled (currentProviderId.isNotEmpty() && nameField.getText().trim().isNotEmpty()
                           && isUsableEndpoint (endpointField.getText().trim()) && modelField.getText().trim().isNotEmpty());
}

void LLMConfigWindow::ConfigContent::showConfigHelp()
{
    helpOverlay.showFor (*this, helpButton,
                         "Own API Keys\n\nProviders (Gemini, Groq, OpenAI, Local LLMs):\n"
                         "Please refer to the Melvanta manual for configuration instructions.");
    // The bubble has a position only after showFor. For a bubble 300 wide with its bottom at 200,
    // the link is 268 wide and runs from 160 to 184, which leaves 16 pixels below it.
    const auto bubble = helpOverlay.getBubbleBounds();
    helpOverlay.addAndMakeVisible (helpLink);
    helpLink.setBounds (bubble.getX() + 16, bubble.getBottom() - 40, juce::jmax (0, bubble.getWidth() - 32), 24);
}

juce::String LLMConfigWindow::ConfigContent::keyFromForm() const
{
    const auto text = keyField.getText();
    // One remaining bullet is enough to use the stored key, so text typed next to the mask is
    // ignored; the mask has to be cleared before a new key counts. An emptied field gives an empty
    // key.
    return text.contains (bullet) ? storedApiKey : text;
}

LLMProviderEntry LLMConfigWindow::ConfigContent::entryFromForm() const
{
    LLMProviderEntry entry;
    entry.id = currentProviderId;
    // Trimmed in the same way as in updateSaveButtonState, so what was checked is what gets saved.
    entry.name = nameField.getText().trim();
    entry.type = typeBox.getSelectedId() == 2 ? "gemini" : "openai-compatible";
    entry.endpoint = endpointField.getText().trim();
    entry.model = modelField.getText().trim();
    entry.apiKey = keyFromForm();
    entry.enabled = true;
    return entry;
}

int LLMConfigWindow::ConfigContent::getNumRows()
{
    return providers.size();
}

void LLMConfigWindow::ConfigContent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    g.fillAll (juce::Colour (selected ? 0xff3d3d3d : 0xff2a2a2a));
    // A ListBox may also ask for rows beyond the last entry; those get only the background.
    if (row < 0 || row >= providers.size())
        return;

    const auto& entry = providers.getReference (row);
    const auto text = juce::String (entry.type == "gemini" ? "[G]" : "[O]") + " " + entry.name
                      + (entry.id == defaultProviderId ? " [DEFAULT]" : "");
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (text, juce::Rectangle<int> (0, 0, width, height).reduced (8, 0), juce::Justification::centredLeft, true);
}

void LLMConfigWindow::ConfigContent::selectedRowsChanged (int lastRowSelected)
{
    // Deselecting reports -1, which leaves the form as it is.
    if (lastRowSelected >= 0 && lastRowSelected < providers.size())
        showProvider (providers.getReference (lastRowSelected).id);
}

void LLMConfigWindow::ConfigContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff232323));
}

void LLMConfigWindow::ConfigContent::resized()
{
    // Sizes inside a 16 pixel margin: at 800 by 450, w is 768, h is 418 and the left column is 256
    // wide.
    const auto w = getWidth() - 32, h = getHeight() - 32;
    const auto left = w / 3;

    list.setBounds (16, 16, left, juce::jmax (0, h - 40 - 8));
    // At 450 high the list ends at 386 and the buttons start at 394, an 8 pixel gap. Each button
    // is 124 wide, and the second takes any odd pixel left over.
    const auto buttonsY = 16 + h - 40;
    const auto half = (left - 8) / 2;
    addButton.setBounds (16, buttonsY, half, 40);
    removeButton.setBounds (16 + half + 8, buttonsY, left - half - 8, 40);

    const auto x = 16 + left + 16, right = w - left - 16;
    const auto labelWidth = juce::jmin (right, 100);
    int y = 16;
    // Each row is 30 high with a gap of 8, so y always points to the next free row for the test
    // button below.
    auto row = [&] (juce::Label& label, juce::Component& field) {
        label.setBounds (x, y, labelWidth, 30);
        field.setBounds (x + labelWidth, y, right - labelWidth, 30);
        y += 38;
    };

    if (isBuiltIn())
    {
        // The name label serves as a heading here, across the full width and 40 high, and the key
        // row follows at 64.
        nameLabel.setBounds (x, 16, right, 40);
        y = 16 + 40 + 8;
        keyLabel.setBounds (x, y, labelWidth, 30);
        keyField.setBounds (x + labelWidth, y, right - labelWidth, 30);
        y += 38;
    }
    else
    {
        row (nameLabel, nameField);
        row (typeLabel, typeBox);
        row (endpointLabel, endpointField);
        row (modelLabel, modelField);
        row (keyLabel, keyField);
    }

    const auto testWidth = juce::jmin (right, 150);
    testButton.setBounds (x, y, testWidth, 30);
    statusLabel.setBounds (x + testWidth + 8, y, juce::jmax (0, right - testWidth - 8), 30);

    // Shrinks the buttons before they can overlap the test row. With five rows y is 206, so they
    // keep their 40 pixels down to a height of 300 and get thinner below that.
    const auto bottomHeight = juce::jmin (40, juce::jmax (0, getHeight() - 16 - (y + 38)));
    const auto bottomY = 16 + h - bottomHeight;
    helpButton.setBounds (x + right - 70, bottomY, 70, bottomHeight);
    const auto rest = right - 70 - 8;
    // At 800 wide, rest is 418, so Save and Cancel get 205 each with 8 between them, and another 8
    // before Help, which ends at the right margin.
    const auto saveWidth = rest / 2 - 4;
    saveButton.setBounds (x, bottomY, saveWidth, bottomHeight);
    cancelButton.setBounds (x + saveWidth + 8, bottomY, rest - saveWidth - 8, bottomHeight);
}
