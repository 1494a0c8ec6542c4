// The update server's reply to the version check, read as the check reads the bytes it got.
// The result is either an error the notice knows or a version, never both, never neither.
#include "FuzzSupport.h"

#include "ui/settings/UpdateChecker.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    const juce::MemoryBlock bytes (data, size);
    const auto result = UpdateChecker::readReplyBody (bytes);

    const bool knownError = result.error == UpdateChecker::emptyResponse || result.error == UpdateChecker::invalidResponse
                            || result.error == UpdateChecker::invalidVersion;
    if (result.error.isEmpty() == result.latestVersion.isEmpty() || (result.error.isNotEmpty() && ! knownError))
        std::abort();
    if (result.error.isNotEmpty() && result.updateAvailable)
        std::abort();
    if (result.error.isEmpty() && result.updateAvailable != UpdateChecker::isNewerThanCurrent (result.latestVersion))
        std::abort();
    return 0;
}
