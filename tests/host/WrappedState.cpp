/*
 * Digs the plug-in's own XML state out of a host state file and writes files with that state
 * replaced. read unwraps the outer binary XML, then the base64 text of its IComponent element, and
 * notes where the inner block lies; getMelvantaState and writeWith rely on those offsets, so they
 * need an object that read returned. writeRaw needs none and wraps given bytes afresh.
 */
#include "WrappedState.h"

std::optional<WrappedState> WrappedState::read (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt;

    WrappedState state;
    state.outer = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    auto* component = state.outer != nullptr ? state.outer->getChildByName ("IComponent") : nullptr;
    if (component == nullptr || ! state.chunk.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    // JUCE's binary XML starts with these four bytes and a little-endian text length, so a marker
    // at byte 16 with length 200 gives innerStart 16 and innerSize 208.
    const juce::String magic ("VC2!");
    for (size_t i = 0; i + 8 <= state.chunk.getSize(); ++i)
        if (std::memcmp (state.chunk.begin() + i, magic.toRawUTF8(), 4) == 0)
        {
            state.innerStart = i;
            state.innerSize = 8 + juce::ByteOrder::littleEndianInt (state.chunk.begin() + i + 4);
            return state;
        }
    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> WrappedState::getMelvantaState() const
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.begin() + innerStart, (int) innerSize);
}

bool WrappedState::writeWith (const juce::XmlElement& melvantaState, const juce::File& file) const
{
    juce::MemoryBlock inner;
    juce::AudioProcessor::copyXmlToBinary (melvantaState, inner);

    // The bytes on either side of the old block are carried over as they were.
    juce::MemoryBlock newChunk (chunk.begin(), innerStart);
    newChunk.append (inner.getData(), inner.getSize());
    newChunk.append (chunk.begin() + innerStart + innerSize, chunk.getSize() - innerStart - innerSize);

    // Edits a deep copy, so outer keeps matching chunk and one object can write several files.
    auto copy = std::make_unique<juce::XmlElement> (*outer);
    auto* component = copy->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (newChunk.toBase64Encoding());

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*copy, bytes);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool WrappedState::writeRaw (const juce::MemoryBlock& pluginState, const juce::File& file)
{
    juce::XmlElement outer ("VST3PluginState");
    outer.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (outer, bytes);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}
