/*
 * Reads class IDs and program names straight from a hosted plug-in's VST3 interfaces. Both
 * functions first send a visitor through the instance to fetch its component pointer, then query
 * that component. Where the component or an interface is missing, they return an empty result
 * instead of an error.
 */
#include "Vst3ClassIds.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace Vst3ClassIds
{
    namespace
    {
        struct ComponentFinder : public juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                // Called only for VST3 instances, so the pointer stays null for other formats. It
                // is borrowed from the instance and must not be released here.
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

        // The ID is 16 raw bytes, which gives 32 digits; group size 0 leaves out spaces.
        return juce::String::toHexString (classId, (int) sizeof (classId), 0).toUpperCase();
    }

    juce::StringArray getProgramNames (juce::AudioPluginInstance& instance)
    {
        ComponentFinder finder;
        instance.getExtensions (finder);

        juce::StringArray names;
        if (finder.component == nullptr)
            return names;

        Steinberg::Vst::IUnitInfo* units = nullptr;
        // A successful query adds a reference, which the release() after the loops gives back. A
        // return added in between would have to release it too.
        if (finder.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
            || units == nullptr)
            return names;

        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info {};
            // A list that can't be read is skipped, and the later ones are still collected.
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;

            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};
                if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                    names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
            }
        }

        units->release();
        return names;
    }
}
