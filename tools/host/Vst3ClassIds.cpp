#include "Vst3ClassIds.h"

#include <pluginterfaces/vst/ivstcomponent.h>

namespace Vst3ClassIds
{
namespace
{
    struct ComponentFinder : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = client.getIComponentPtr();
        }

        Steinberg::Vst::IComponent* component = nullptr;
    };
}

juce::String getControllerClassId (juce::AudioPluginInstance& instance)
{
    ComponentFinder finder;
    instance.getExtensions (finder);

    if (finder.component == nullptr)
        return {};

    Steinberg::TUID classId {};
    if (finder.component->getControllerClassId (classId) != Steinberg::kResultOk)
        return {};

    return juce::String::toHexString (classId, (int) sizeof (classId), 0).toUpperCase();
}
}
