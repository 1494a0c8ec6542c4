/*
 * Builds the host's reports as trees of juce::var and writes them to stdout. The describe
 * functions return finished values that a caller can print or nest inside a larger object.
 * Identity fields come from the plug-in description, while buses, MIDI flags, latency and
 * parameters are read from the live instance, so they show its state at the time of the call.
 */
#include "JsonReport.h"

#include "MidiTransfer.h"
#include "Vst3ClassIds.h"

#include <iostream>

namespace JsonReport
{
    juce::DynamicObject::Ptr makeObject()
    {
        return new juce::DynamicObject();
    }

    // The three short names are the ones the command line takes for a layout. Other sets fall
    // through to JUCE's own description.
    juce::String layoutName (const juce::AudioChannelSet& set)
    {
        if (set.isDisabled())
            return "disabled";
        if (set == juce::AudioChannelSet::mono())
            return "mono";
        if (set == juce::AudioChannelSet::stereo())
            return "stereo";
        return set.getDescription();
    }

    juce::var describeBuses (juce::AudioProcessor& processor, bool isInput)
    {
        // A direction without buses gives an empty array, so the key is still present and still a
        // list.
        juce::Array<juce::var> buses;

        for (int i = 0; i < processor.getBusCount (isInput); ++i)
        {
            // getBus() returns null for an index out of range, and i stays below the bus count.
            const auto* bus = processor.getBus (isInput, i);
            auto object = makeObject();
            object->setProperty ("name", bus->getName());
            object->setProperty ("defaultChannels", bus->getDefaultLayout().size());
            object->setProperty ("defaultLayout", layoutName (bus->getDefaultLayout()));
            object->setProperty ("enabledByDefault", bus->isEnabledByDefault());
            object->setProperty ("layout", layoutName (bus->getCurrentLayout()));
            // The var made from the raw pointer takes its own reference, so the object outlives
            // the local Ptr.
            buses.add (object.get());
        }

        return buses;
    }

    juce::var describePlugin (const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
    {
        auto object = makeObject();
        object->setProperty ("name", d.name);
        object->setProperty ("descriptiveName", d.descriptiveName);
        object->setProperty ("pluginFormatName", d.pluginFormatName);
        object->setProperty ("category", d.category);
        object->setProperty ("isInstrument", d.isInstrument);
        object->setProperty ("version", d.version);
        object->setProperty ("manufacturerName", d.manufacturerName);
        // toHexString() drops leading zeros, and the padding restores a fixed width: 0x1a2b
        // becomes 00001a2b.
        object->setProperty ("uniqueId", juce::String::toHexString (d.uniqueId).paddedLeft ('0', 8));
        object->setProperty ("identifier", d.createIdentifierString());
        object->setProperty ("fileOrIdentifier", d.fileOrIdentifier);
        object->setProperty ("controllerClassId", Vst3ClassIds::getControllerClassId (instance));
        object->setProperty ("numInputChannels", d.numInputChannels);
        object->setProperty ("numOutputChannels", d.numOutputChannels);

        // The instance answers these from the plug-in's event buses. VST3 has no notion of a MIDI
        // effect, so isMidiEffect reads false for every VST3 plug-in.
        object->setProperty ("acceptsMidi", instance.acceptsMidi());
        object->setProperty ("producesMidi", instance.producesMidi());
        object->setProperty ("isMidiEffect", instance.isMidiEffect());
        object->setProperty ("hasEditor", instance.hasEditor());
        object->setProperty ("latencySamples", instance.getLatencySamples());
        object->setProperty ("numParameters", instance.getParameters().size());

        // Hosts list these as presets.
        juce::Array<juce::var> programs;
        for (const auto& name : Vst3ClassIds::getProgramNames (instance))
            programs.add (name);
        object->setProperty ("programs", programs);

        auto buses = makeObject();
        buses->setProperty ("input", describeBuses (instance, true));
        buses->setProperty ("output", describeBuses (instance, false));
        object->setProperty ("buses", buses.get());
        return object.get();
    }

    // Keeps the order of the vector and does no sorting.
    juce::var describeMidi (const std::vector<TimedMidiMessage>& events)
    {
        juce::Array<juce::var> list;

        for (const auto& event : events)
        {
            auto object = makeObject();
            object->setProperty ("sample", event.sample);
            object->setProperty ("bytes", MidiTransfer::toHex (event.message));
            list.add (object.get());
        }

        return list;
    }

    void print (const juce::var& value)
    {
        // toString() spreads the value over several lines by default, so a reader must parse the
        // whole output, not line by line.
        std::cout << juce::JSON::toString (value).toStdString() << std::endl;
    }
}
