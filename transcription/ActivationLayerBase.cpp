/*
 * Checks the activation steps of a model against the document being loaded. loadStep reads the
 * current document layer through the shared context and hands its activation name and size to
 * check, which compares them with the constructor's values. A mismatch is only recorded in the
 * context, so the following steps still run.
 */
#include "transcription/ActivationLayerBase.h"

#include "transcription/CnnLoadContext.h"

void ActivationLayerBase::loadStep (CnnLoadContext& context)
{
    if (! context.hasLayer())
    {
        context.reportMismatch ("Too many layers!", "no document layer left for the " + juce::String (name) + " activation");
        return;
    }

    const auto& layer = context.getLayer();
    // The value is dropped; the read makes a layer without a string "type" throw.
    context.readString (layer, "type");
    const auto layerSize = context.readSize (layer, "shape");

    if (! layer.contains ("activation"))
    {
        context.reportMismatch ("No activation layer expected!", "the model expects \"" + juce::String (name) + "\"");
        return;
    }

    const auto activation = context.readString (layer, "activation");
    if (! activation.empty())
    {
        context.inform ("  activation: " + juce::String (activation));
        check (activation, layerSize, context);
    }

    // Advancing even after a failed check keeps later steps lined up with their document layers.
    context.advance();
}

bool ActivationLayerBase::check (const std::string& activation, int layerSize, CnnLoadContext& context) const
{
    if (layerSize != size)
    {
        context.reportMismatch ("Wrong layer size! Expected: " + juce::String (size), "the document gives " + juce::String (layerSize));
        return false;
    }

    if (activation != name)
    {
        context.reportMismatch ("Wrong layer type! Expected: " + juce::String (name), "the document gives \"" + juce::String (activation) + "\"");
        return false;
    }

    return true;
}
