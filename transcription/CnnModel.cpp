/*
 * Fills a model's layers from a JSON document and turns every failure into a status. Text is
 * parsed first and then takes the same path as a parsed document: clear all parameters, compare
 * the input size, then let each layer run its step on one shared context. Exceptions end in a
 * rejection with everything zero, while recorded mismatches leave the layers that did fit loaded.
 */
#include "transcription/CnnModel.h"

#include "transcription/CnnLayer.h"
#include "transcription/CnnLoadContext.h"

#include <nlohmann/json.hpp>

// Runs before the derived model's layer members are constructed, so it may only store their
// addresses and must not call them.
CnnModel::CnnModel (int inputSizeToUse, std::initializer_list<CnnLayer*> layersToUse) noexcept
    : inputSize (inputSizeToUse)
{
    jassert (layersToUse.size() <= maxLayers);
    // jassert checks only in debug builds; the test inside the loop keeps writes within the array
    // in the others.
    for (auto* layer : layersToUse)
        if (numLayers < maxLayers)
            layers[numLayers++] = layer;
}

void CnnModel::resetState() noexcept
{
    for (size_t i = 0; i < numLayers; ++i)
        layers[i]->resetState();
}

void CnnModel::clearParameters() noexcept
{
    for (size_t i = 0; i < numLayers; ++i)
        layers[i]->clearParameters();
}

CnnLoadResult CnnModel::loadDocumentText (std::string_view documentText, bool debug, const std::vector<std::string>& customLayerTypes)
{
    nlohmann::json document;
    try
    {
        document = nlohmann::json::parse (documentText.begin(), documentText.end());
    }
    catch (const std::exception& error)
    {
        clearParameters();
        return { CnnLoadStatus::rejected, "document: " + juce::String (error.what()) };
    }

    return loadDocument (document, debug, customLayerTypes);
}

CnnLoadResult CnnModel::loadDocument (const nlohmann::json& document, bool debug, const std::vector<std::string>& customLayerTypes)
{
    // Layers that do not fit are simply left alone later, so this is what makes them zero and
    // removes the values of an earlier load.
    clearParameters();
    CnnLoadContext context (debug, customLayerTypes);

    try
    {
        if (! document.is_object())
            context.reject ("must be a JSON object, but is " + juce::String (document.type_name()));

        const auto& inShape = context.require (document, "in_shape");
        const auto& documentLayers = context.require (document, "layers");
        if (! inShape.is_array() || ! documentLayers.is_array())
            context.reject ("\"in_shape\" and \"layers\" must be arrays");

        const auto documentInputSize = context.readSize (document, "in_shape");
        context.inform ("# dimensions: " + juce::String (documentInputSize));

        if (documentInputSize != inputSize)
        {
            context.reportMismatch ("Incorrect input size!", "\"in_shape\" gives " + juce::String (documentInputSize)
                                                                 + ", the model takes " + juce::String (inputSize));
            return { CnnLoadStatus::mismatched, context.getFirstMismatch() };
        }

        context.setLayers (documentLayers);
        // The steps share one document index, so the order of the layers decides which object each
        // one reads.
        for (size_t i = 0; i < numLayers; ++i)
            layers[i]->loadStep (context);
    }
    catch (const CnnDocumentError& error)
    {
        // Earlier steps may already have stored kernels, so these are wiped too. This handler must
        // stay ahead of the general one, which would add the position to a message that already
        // has it.
        clearParameters();
        return { CnnLoadStatus::rejected, juce::String (error.what()) };
    }
    catch (const std::exception& error)
    {
        // The JSON library's type errors and the like: name the layer they came from.
        clearParameters();
        return { CnnLoadStatus::rejected, context.describePosition() + ": " + juce::String (error.what()) };
    }

    if (context.hasMismatch())
        return { CnnLoadStatus::mismatched, context.getFirstMismatch() };

    return { CnnLoadStatus::loaded, {} };
}
