#pragma once

#include "registry/RegistryLayout.h"
#include "registry/SharedRegistry.h"
#include "tests/support/SettingsFixture.h"

#include <utility>
#include <vector>

/** A scratch product folder for registry tests, with a mapping of receivers.dat of the test's
    own: it looks at (and damages) the bytes the way another process would, through its own view
    of the file rather than the client's. */
class RegistryFixture : public SettingsFixture
{
protected:
    using Event = std::pair<int, juce::String>;   // sample position, message bytes in hex
    using Events = std::vector<Event>;

    void TearDown() override
    {
        rawMapping.reset();
        SettingsFixture::TearDown();
    }

    juce::File registryFile() const { return getProductFolder().getChildFile ("receivers.dat"); }
    juce::File pidFile (int slot) const { return getProductFolder().getChildFile ("slot_" + juce::String (slot) + ".pid"); }

    /** The file's bytes as this test's own mapping sees them (the file must exist). */
    std::uint8_t* raw()
    {
        if (rawMapping == nullptr)
            rawMapping = std::make_unique<juce::MemoryMappedFile> (registryFile(), juce::MemoryMappedFile::readWrite, false);
        return static_cast<std::uint8_t*> (rawMapping->getData());
    }

    registry::RegistrySlot& rawSlot (int slot) { return registry::slotOf (raw(), slot); }
    registry::RegistryHeader& rawHeader() { return registry::headerOf (raw()); }

    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addLines (readLog());
        lines.removeEmptyStrings();
        return lines;
    }

    /** Log lines that contain `text`. */
    juce::StringArray logLinesWith (const juce::String& text) const
    {
        juce::StringArray found;
        for (const auto& line : logLines())
            if (line.contains (text))
                found.add (line);
        return found;
    }

    static juce::MidiBuffer bufferOf (const Events& events)
    {
        juce::MidiBuffer buffer;
        for (const auto& [position, hex] : events)
        {
            juce::MemoryBlock bytes;
            bytes.loadFromHexString (hex);
            buffer.addEvent (bytes.getData(), (int) bytes.getSize(), position);
        }
        return buffer;
    }

    static Events eventsOf (const juce::MidiBuffer& buffer)
    {
        Events events;
        for (const auto event : buffer)
            events.emplace_back (event.samplePosition, juce::String::toHexString (event.data, event.numBytes, 0).toUpperCase());
        return events;
    }

    /** `count` note-ons of three bytes each, one every `spacing` samples. */
    static Events noteOns (int count, int spacing = 1)
    {
        Events events;
        for (int i = 0; i < count; ++i)
            events.emplace_back (i * spacing, juce::String::toHexString (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) 100).getRawData(), 3, 0).toUpperCase());
        return events;
    }

    std::unique_ptr<juce::MemoryMappedFile> rawMapping;
};
