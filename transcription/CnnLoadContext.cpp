/*
 * Keeps the reading position in a model document and does the checked reads for the layer steps.
 * Problems take two routes: reject throws and ends the load, while reportMismatch records the
 * first misfit and lets the caller go on. The read helpers go through require, so a missing key
 * takes the throwing route.
 */
#include "transcription/CnnLoadContext.h"

#include <algorithm>
#include <iostream>

void writeDiagnostic (const juce::String& text, bool debug)
{
    if (debug)
        std::cout << text.toStdString() << std::endl;
}

// The type list is held by reference, so the caller's vector has to outlive the context.
CnnLoadContext::CnnLoadContext (bool debugToUse, const std::vector<std::string>& customLayerTypesToUse) noexcept
    : debug (debugToUse), customLayerTypes (customLayerTypesToUse)
{
}

void CnnLoadContext::setLayers (const nlohmann::json& documentLayers) noexcept
{
    // Only the address is kept; the document must stay alive and unchanged while steps read from
    // it.
    layers = &documentLayers;
    layerIndex = 0;
}

bool CnnLoadContext::hasLayer() const noexcept
{
    return layers != nullptr && layerIndex < layers->size();
}

const nlohmann::json& CnnLoadContext::getLayer() const
{
    // Callers check hasLayer first, since this index is not checked against the array's end.
    const auto& layer = (*layers)[layerIndex];
    if (! layer.is_object())
        reject ("is not an object");
    return layer;
}

void CnnLoadContext::advance() noexcept
{
    ++layerIndex;
}

bool CnnLoadContext::isCustomLayerType (const std::string& type) const
{
    return std::find (customLayerTypes.begin(), customLayerTypes.end(), type) != customLayerTypes.end();
}

juce::String CnnLoadContext::describePosition() const
{
    // Before setLayers and past the last layer there is no current layer, so a wrong input size is
    // reported as "document: Incorrect input size!".
    if (hasLayer())
        return "document layer " + juce::String ((int) layerIndex);
    return "document";
}

void CnnLoadContext::inform (const juce::String& text) const
{
    writeDiagnostic (text, debug);
}

void CnnLoadContext::reportMismatch (const juce::String& text, const juce::String& detail)
{
    writeDiagnostic (text, debug);
    // Later mismatches are printed in debug but not kept, so the message points at the earliest
    // one.
    if (firstMismatch.isEmpty())
        firstMismatch = describePosition() + ": " + text + (detail.isEmpty() ? juce::String() : " (" + detail + ")");
}

void CnnLoadContext::reject (const juce::String& text) const
{
    throw CnnDocumentError ((describePosition() + ": " + text).toStdString());
}

const nlohmann::json& CnnLoadContext::require (const nlohmann::json& object, const char* key) const
{
    const auto found = object.find (key);
    if (found == object.end())
        reject ("missing key \"" + juce::String (key) + "\"");
    return *found;
}

std::string CnnLoadContext::readString (const nlohmann::json& object, const char* key) const
{
    const auto& value = require (object, key);
    if (! value.is_string())
        reject ("\"" + juce::String (key) + "\" must be a string, but is " + value.type_name());
    return value.get<std::string>();
}

int CnnLoadContext::readIntegerValue (const nlohmann::json& value, const char* key) const
{
    if (! value.is_number())
        reject ("\"" + juce::String (key) + "\" must be a number, but is " + value.type_name());
    // A fractional number is accepted and loses its fraction: 3.7 becomes 3.
    return value.get<int>();
}

int CnnLoadContext::readInteger (const nlohmann::json& object, const char* key) const
{
    const auto& value = require (object, key);
    if (! value.is_array())
        return readIntegerValue (value, key);

    // back() on an empty array is undefined, so this check has to come first.
    if (value.empty())
        reject ("\"" + juce::String (key) + "\" is an empty array");
    return readIntegerValue (value.back(), key);
}

int CnnLoadContext::readSize (const nlohmann::json& object, const char* key) const
{
    const auto& shape = require (object, key);
    if (! shape.is_array() || shape.empty())
        reject ("\"" + juce::String (key) + "\" must be a non-empty array");

    // For [1, null, 264, 8] this gives 8 * 264 = 2112. The null entry is never read; as a number
    // it would be rejected.
    if (shape.size() == 4)
        return readIntegerValue (shape[3], key) * readIntegerValue (shape[2], key);
    return readIntegerValue (shape.back(), key);
}
