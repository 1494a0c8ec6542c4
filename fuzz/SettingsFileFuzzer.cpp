// config.json as it may be found on disk: the settings store loads it (keeping a corrupt file
// aside), and the settings every plug-in reads at start are read from it.
#include "FuzzSupport.h"

#include "core/SettingsManager.h"
#include "platform/ProductFolders.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    const auto folder = platform::getProductFolder();
    folder.deleteRecursively();   // corrupt copies kept aside would pile up
    folder.createDirectory();
    if (! fuzzsupport::writeInput (folder.getChildFile ("config.json"), data, size))
        return 0;

    SettingsManager::resetInstanceForTesting();
    auto& settings = SettingsManager::getInstance();
    settings.getProviders();
    settings.getDefaultProviderId();
    settings.getMidiHistory();
    return 0;
}
