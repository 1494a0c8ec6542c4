/*
 * Builds, draws and wires a self-deleting update card. The constructor styles the child components
 * and sizes the card, which triggers the layout; `show` then connects the buttons, places the card
 * in the window and hooks it to the parent's lifetime. Not Now, Download and Escape all end in one
 * shared closure, so the caller's dismiss callback also runs after a download. The other way out
 * is the parent's deletion, which skips that callback.
 */
#include "ui/settings/UpdateNotificationDialog.h"

#include "platform/WebBrowser.h"
#include "ui/settings/UpdateChecker.h"

namespace
{
    // The normal and "on" states get the same colours, so toggling doesn't change the look.
    // Colours are ARGB: a background of 0x00000000 is fully transparent and leaves just the text.
    void styleButton (juce::TextButton& button, juce::uint32 background, juce::uint32 text)
    {
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (background));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (background));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (text));
    }

    void styleLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::uint32 colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colour (colour));
        // Removes the label's default inset so the text starts exactly at the left edge of its
        // bounds.
        label.setBorderSize ({});
    }
}

UpdateNotificationDialog::UpdateNotificationDialog (const juce::String& latestVersion, const juce::String& runningVersion)
{
    styleLabel (titleLabel, "Update Available", juce::Font (18.0f, juce::Font::bold), 0xffffffff);
    styleLabel (versionLabel, "Melvanta " + latestVersion + juce::String::fromUTF8 ("  \xe2\x80\x94  you have ") + runningVersion,
                juce::Font (14.0f), 0xffaaaaaa);
    styleLabel (bodyLabel, "A new version of Melvanta is available for download.", juce::Font (14.0f), 0xffb0b0b0);
    styleButton (changelogButton, 0x00000000, 0xff00b4d8);
    styleButton (notNowButton, 0xff3a3a3a, 0xffffffff);
    styleButton (downloadButton, 0xff3d85c6, 0xffffffff);

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &versionLabel, &bodyLabel, &changelogButton,
                                                             &notNowButton, &downloadButton })
        addAndMakeVisible (c);

    // Comes last because it calls `resized()` synchronously, which gives the children their
    // bounds.
    setSize (width, height);
}

UpdateNotificationDialog::~UpdateNotificationDialog()
{
    if (auto* parent = watchedParent.getComponent())
        parent->removeComponentListener (this);
}

UpdateNotificationDialog* UpdateNotificationDialog::show (juce::Component* parent, const juce::String& latestVersion,
                                                          const juce::String& runningVersion,
                                                          std::function<void (const juce::String&)> onDismiss,
                                                          std::function<void()> onDownload)
{
    auto* dialog = new UpdateNotificationDialog (latestVersion, runningVersion);
    juce::Component::SafePointer<UpdateNotificationDialog> safe (dialog);

    // Holds a SafePointer because the card can be deleted before the closure or its queued delete
    // runs; deleting null is then harmless. The delete is deferred because the running closure is
    // stored in the card itself.
    auto dismiss = [safe, onDismiss, latestVersion] {
        auto* d = safe.getComponent();
        if (d == nullptr)
            return;
        if (auto* holder = d->getParentComponent())
            holder->removeChildComponent (d);
        if (onDismiss)
            onDismiss (latestVersion);
        // After the click or key that got here has returned.
        juce::MessageManager::callAsync ([safe] { delete safe.getComponent(); });
    };

    dialog->dismissAction = dismiss;
    dialog->notNowButton.onClick = dismiss;
    dialog->downloadButton.onClick = [dismiss, onDownload] {
        platform::openInBrowser (UpdateChecker::getDownloadUrl());
        if (onDownload)
            onDownload();
        dismiss();
    };
    dialog->changelogButton.onClick = [] { platform::openInBrowser (UpdateChecker::getChangelogUrl()); };

    auto* holder = parent != nullptr ? parent->getTopLevelComponent() : nullptr;
    if (holder != nullptr)
    {
        // Centres the card: in an 800 x 600 holder it lands at (180, 210). A holder smaller than
        // the card gives negative offsets.
        dialog->setTopLeftPosition ((holder->getWidth() - width) / 2, (holder->getHeight() - height) / 2);
        holder->addAndMakeVisible (dialog);
        dialog->toFront (false);

        // The card lives in the component that carries the editor, which may outlive the editor:
        // it goes when the editor goes.
        dialog->watchedParent = parent;
        parent->addComponentListener (dialog);
    }
    else
    {
        dialog->setVisible (true);
    }

    dialog->setAlwaysOnTop (true);
    dialog->setWantsKeyboardFocus (true);
    // Without a parent the card is on no window, so it isn't showing and can't take the focus that
    // Escape relies on.
    if (dialog->isShowing())
        dialog->grabKeyboardFocus();
    return dialog;
}

void UpdateNotificationDialog::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    // Cleared before the delete so that the destructor doesn't go back to a parent that is already
    // being destroyed. No member may be touched after `delete this`.
    watchedParent = nullptr;
    delete this;
}

void UpdateNotificationDialog::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2a2a2a), 0.0f, juce::Colour (0xff1a1a1a), bounds.getHeight()));
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (juce::Colour (0xff4a4a4a));
    // A one-pixel stroke is centred on its path, so the half-pixel inset keeps the border inside
    // the bounds.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 12.0f, 1.0f);
}

void UpdateNotificationDialog::resized()
{
    // At 440 x 180 this leaves x 24 to 416 and y 16 to 164. The buttons fill from the right at y
    // 132 to 162: Download at x 316, Not Now at 218, Changelog at 120.
    auto area = getLocalBounds().reduced (24, 16);
    titleLabel.setBounds (area.removeFromTop (28));
    versionLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (4);
    bodyLabel.setBounds (area.removeFromTop (22));

    auto buttons = area.removeFromBottom (36).withTrimmedTop (4).withHeight (30);
    downloadButton.setBounds (buttons.removeFromRight (100));
    buttons.removeFromRight (8);
    notNowButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    changelogButton.setBounds (buttons.removeFromRight (90));
}

bool UpdateNotificationDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt isn't consumed and passes on to the parent components. Plain
    // Escape is consumed even when no action is set, as on a card built without `show`.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (dismissAction)
            dismissAction();
        return true;
    }
    return false;
}
