/*
 * Keeps the panel in step with the receivers listed in the shared registry. tickReceivers() polls
 * the registry's version and, when it changed, calls refreshReceivers(), which brings toggles,
 * grouping, hint and table into line with the list. When the list stays empty, the tick also
 * starts recoverReceivers(), which cleans up and refreshes again. Both store lastRegistryVersion
 * before they refresh, so a change that arrives during the refresh still shows up as a new version
 * on the next tick.
 */
#include "ui/generations/RightPanel.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

void RightPanel::refreshReceivers()
{
    auto& log = PluginLogger::getInstance();
    const auto receivers = registry.getReceivers();
    const auto n = receivers.size();
    const auto headerCount = registry.getActiveCount();

    if (n > 0)
    {
        hadReceivers = true;
        emptyRegistryTicks = 0;
    }

    if (headerCount != n)
        log.debug ("[RightPanel] Receiver count mismatch: getReceiverCount()=" + juce::String (headerCount)
                   + ", getReceivers().size()=" + juce::String (n));

    receiverToggle.setReceiversAvailable (n > 0);

    // Logic plays nothing from a MIDI effect's own output: say where the receiver goes.
    const auto showHint = juce::PluginHostType().isLogic() && n == 0;
    // The layout reserves room for the hint only while it is visible, so it has to be redone on a
    // change, and only then.
    if (showHint != logicHintLabel.isVisible())
    {
        logicHintLabel.setVisible (showHint);
        resized();
    }

    groupByReceiverToggle.setReceiversAvailable (n > 0);
    if (n == 0 && groupByReceiverToggle.getState())
    {
        // Only mode 2 is undone along with this toggle; if the table is in another grouping mode,
        // it stays there.
        groupByReceiverToggle.setState (false);
        if (generationsTable.groupingMode == 2)
            generationsTable.setGroupingMode (0);
    }

    // A routing mode the user chose survives periods without receivers; the setting stays as it is.
    if (n > 0 && ! receiverToggle.getState() && ! receiverAutoEnableSuppressed)
    {
        // The flag keeps this from repeating: if the toggle is turned off while receivers exist,
        // later refreshes leave it off. Losing the last receiver with the toggle on clears the
        // flag below, so the mode then comes back with the next receiver.
        receiverToggle.setState (true);
        generationsTable.setReceiverMode (true);
        receiverAutoEnableSuppressed = true;
    }
    else if (n == 0 && receiverToggle.getState())
    {
        receiverToggle.setState (false);
        generationsTable.setReceiverMode (false);
        receiverAutoEnableSuppressed = false;
    }

    if (generationsTable.receiverMode)
        generationsTable.refreshRowReceivers();

    juce::StringArray details;
    for (const auto& r : receivers)
        details.add ("#" + juce::String (r.slotIndex + 1) + " \"" + r.name + "\" uuid=" + r.uuid);

    log.debug ("Receivers updated, count: " + juce::String (n) + ", details: [" + details.joinIntoString (", ") + "]"
               + ", snapshot: " + registry.describe());
}

void RightPanel::recoverReceivers (const juce::String& reason, bool allowHardReset)
{
    auto& log = PluginLogger::getInstance();
    log.info ("[RightPanel] Receiver recovery requested: " + reason + " | before=" + registry.describe());

    registry.cleanupGhostSlots();
    lastRegistryVersion = registry.getVersion();   // the clean-up's own change needs no second refresh
    log.info ("[RightPanel] Receiver recovery after cleanup: " + registry.describe());
    refreshReceivers();

    if (! allowHardReset || ! registry.getReceivers().isEmpty())
        return;

    registry.hardReset (reason);
    lastRegistryVersion = registry.getVersion();
    log.info ("[RightPanel] Receiver recovery after hard reset: " + registry.describe());
    refreshReceivers();
}

void RightPanel::tickReceivers()
{
    const auto version = registry.getVersion();
    if (version != lastRegistryVersion)
    {
        lastRegistryVersion = version;
        refreshReceivers();
    }

    if (registry.getReceivers().size() < 1)
    {
        ++emptyRegistryTicks;
        // A panel that has seen no receiver and has the mode off in the settings leaves the
        // registry alone.
        const auto routingWanted = hadReceivers || SettingsManager::getInstance().isReceiverModeEnabled();
        if (routingWanted && ! autoRecoveryDone && emptyRegistryTicks >= emptyTicksBeforeRecovery)
        {
            // Reached after 15 empty ticks, about 3 seconds at 200 ms each. The flag allows one
            // clean-up per empty period and is armed again below when a receiver appears; passing
            // false rules out the hard reset on this automatic path.
            autoRecoveryDone = true;
            recoverReceivers ("auto-empty-registry", false);
        }
    }
    else
    {
        hadReceivers = true;
        autoRecoveryDone = false;
        emptyRegistryTicks = 0;
    }
}
