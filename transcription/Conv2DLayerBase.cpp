/*
 * Reads one convolution layer from a JSON model document and copies its numbers into storage owned
 * by the derived layer. loadStep takes the current document layer from the context, passes over
 * custom types and hands the others to load. There checkShape decides whether setWeights may run,
 * which writes through the virtual kernelWeight and biasValue. The context's layer index is shared
 * with the steps that follow, so the point at which it advances matters as much as the weights.
 */
#include "transcription/Conv2DLayerBase.h"

#include "transcription/CnnLoadContext.h"

namespace
{
    [[noreturn]] void throwLayoutError (const juce::String& text)
    {
        throw CnnDocumentError (text.toStdString());
    }

    const nlohmann::json& requireArray (const nlohmann::json& value, const char* what)
    {
        if (! value.is_array())
            throwLayoutError (juce::String (what) + " must be an array, but is " + value.type_name());
        return value;
    }

    // Callers pass 0 for levels they have not reached, so "[5][0][0][0]" can mean that the whole
    // of tap 5 is out of range.
    juce::String describeIndex (size_t k, size_t m, size_t c, size_t o)
    {
        return "[" + juce::String ((int) k) + "][" + juce::String ((int) m) + "][" + juce::String ((int) c) + "]["
               + juce::String ((int) o) + "]";
    }
}

void Conv2DLayerBase::loadStep (CnnLoadContext& context)
{
    if (! context.hasLayer())
    {
        context.reportMismatch ("Too many layers!", "no document layer left for a convolution");
        return;
    }

    const auto& layer = context.getLayer();
    const auto type = context.readString (layer, "type");
    const auto layerSize = context.readSize (layer, "shape");

    // A custom layer uses up this load step: the index moves past it and the layer keeps the
    // parameters it already had.
    if (context.isCustomLayerType (type))
    {
        context.inform ("Skipping loading weights for custom layer: " + juce::String (type));
        context.advance();
        return;
    }

    load (layer, type, layerSize, context);
}

void Conv2DLayerBase::load (const nlohmann::json& layer, const std::string& type, int layerSize, CnnLoadContext& context)
{
    context.inform ("Layer: " + juce::String (type));
    context.inform ("  Dims: " + juce::String (layerSize));

    const auto& weights = context.require (layer, "weights");
    const auto kernelSizeTime = context.readInteger (layer, "kernel_size_time");
    const auto kernelSizeFeature = context.readInteger (layer, "kernel_size_feature");
    const auto dilation = context.readInteger (layer, "dilation");
    const auto stride = context.readInteger (layer, "strides");
    const auto validPadding = context.readString (layer, "padding") == "valid";

    // The shape test comes first because setWeights begins by clearing everything; after a
    // mismatch the earlier parameters are still in place.
    if (checkShape (type, layerSize, kernelSizeTime, kernelSizeFeature, dilation, stride, validPadding, context))
    {
        try
        {
            setWeights (weights);
        }
        catch (const CnnDocumentError& error)
        {
            // Only document errors end here. A type error of the JSON library, raised by a
            // non-numeric element, goes on to the caller and the index does not advance.
            context.reject (error.what());
        }
    }

    // Reached after a mismatch or a rejection as well, so later steps still meet their own
    // document layers. An empty activation string counts as none.
    const bool namesActivation = layer.contains ("activation") && ! context.readString (layer, "activation").empty();
    if (! namesActivation)
        context.advance();
}

bool Conv2DLayerBase::checkShape (const std::string& type, int layerSize, int kernelSizeTime, int kernelSizeFeature,
                                  int dilation, int stride, bool /*validPadding*/, CnnLoadContext& context) const
{
    const auto mismatch = [&context] (const juce::String& text, int found) {
        context.reportMismatch (text, "the document gives " + juce::String (found));
        return false;
    };

    if (type != "conv2d")
    {
        context.reportMismatch ("Wrong layer type! Expected: Conv2D", "the document gives \"" + juce::String (type) + "\"");
        return false;
    }

    // Only the product is compared: with 88 features and 32 channels, 2816 is expected, and 44 ×
    // 64 would pass too.
    const auto expectedSize = dimensions.featuresOut * dimensions.channelsOut;
    if (layerSize != expectedSize)
        return mismatch ("Wrong layer size! Expected: " + juce::String (expectedSize), layerSize);
    if (kernelSizeTime != dimensions.kernelSizeTime)
        return mismatch ("Wrong kernel size time! Expected: " + juce::String (dimensions.kernelSizeTime), kernelSizeTime);
    if (kernelSizeFeature != dimensions.kernelSizeFeature)
        return mismatch ("Wrong kernel size feature! Expected: " + juce::String (dimensions.kernelSizeFeature), kernelSizeFeature);
    if (stride != dimensions.stride)
        return mismatch ("Wrong stride! Expected: " + juce::String (dimensions.stride), stride);
    // The derived layer's ring places neighbouring taps exactly one frame apart, so a kernel
    // spread out in time cannot be represented.
    if (dilation != 1)
        return mismatch ("Wrong dilation_rate! Expected: 1", dilation);

    return true;
}

void Conv2DLayerBase::setWeights (const nlohmann::json& weights)
{
    // Clearing precedes the layout tests, so a document refused below leaves zeros or a partly
    // filled kernel, never a mix with earlier weights.
    clearParameters();

    if (! weights.is_array() || weights.size() < 2)
        throwLayoutError ("\"weights\" must be the array [kernel, bias]");

    const auto& kernel = requireArray (weights[0], "the kernel");
    const auto& bias = requireArray (weights[1], "the bias");

    // Must run before each descent and each write, since kernelWeight indexes the tap array
    // without a bounds check of its own.
    const auto checkExtent = [] (size_t index, int extent, size_t k, size_t m, size_t c, size_t o) {
        if (index >= (size_t) extent)
            throwLayoutError ("kernel index " + describeIndex (k, m, c, o) + " lies beyond the model's extents "
                              + juce::String (extent) + " at that level");
    };

    for (size_t k = 0; k < kernel.size(); ++k)
    {
        checkExtent (k, dimensions.kernelSizeTime, k, 0, 0, 0);
        const auto& tap = requireArray (kernel[k], "every kernel tap");

        for (size_t m = 0; m < tap.size(); ++m)
        {
            checkExtent (m, dimensions.kernelSizeFeature, k, m, 0, 0);
            const auto& position = requireArray (tap[m], "every kernel position");

            for (size_t c = 0; c < position.size(); ++c)
            {
                checkExtent (c, dimensions.channelsIn, k, m, c, 0);
                const auto& channel = requireArray (position[c], "every kernel input channel");

                for (size_t o = 0; o < channel.size(); ++o)
                {
                    checkExtent (o, dimensions.channelsOut, k, m, c, o);
                    // The argument order differs from the document's. With two input channels,
                    // document element [0][3][1][5] lands in tap 0, row 5, column 3 · 2 + 1 = 7.
                    kernelWeight ((int) k, (int) o, (int) c, (int) m) = channel[o].get<float>();
                }
            }
        }
    }

    // Unlike the kernel, the bias may not be short, because the loop below reads one value per
    // output channel; surplus values are ignored.
    if (bias.size() < (size_t) dimensions.channelsOut)
        throwLayoutError ("the bias holds " + juce::String ((int) bias.size()) + " numbers, expected "
                          + juce::String (dimensions.channelsOut));

    for (int o = 0; o < dimensions.channelsOut; ++o)
        biasValue (o) = bias[(size_t) o].get<float>();
}
