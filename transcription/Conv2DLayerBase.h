#pragma once

#include "transcription/CnnLayer.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

/** What every Conv2DLayer shares whatever its dimensions: the reading of its document layer, the
    shape check against the built-in dimensions and the placing of the weights.

    A document kernel is indexed [k][m][c][o] (time tap, kernel position along the feature axis,
    input channel, output channel); the layer holds tap k as Cout rows of Kf·Cin weights, element
    m·Cin + c of row o. The bias holds Cout values.

    The thread that loads the model.
*/
class Conv2DLayerBase : public CnnLayer
{
public:
    struct Dimensions
    {
        int featuresIn;
        int channelsIn;
        int featuresOut;
        int channelsOut;
        int kernelSizeTime;
        int kernelSizeFeature;
        int stride;
    };

    const Dimensions& getDimensions() const noexcept { return dimensions; }

    void loadStep (CnnLoadContext& context) override;

    /** Reads document layer "layer" (its type and layer size already read) and, when its shape
        fits, its weights; advances the document-layer index unless the layer names an activation,
        which the following activation step then reads from the same object. */
    void load (const nlohmann::json& layer, const std::string& type, int layerSize, CnnLoadContext& context);

    /** Compares a document layer with the built-in dimensions; reports the first mismatch. The
        padding flag is accepted but not tested: every layer computes with "same" padding. */
    bool checkShape (const std::string& type, int layerSize, int kernelSizeTime, int kernelSizeFeature,
                     int dilation, int stride, bool validPadding, CnnLoadContext& context) const;

    /** Stores a "weights" array [kernel, bias], starting from zero parameters. Kernel elements the
        document lacks stay zero; an index beyond the built-in extents, a short bias or a
        non-numeric value throws (CnnDocumentError or the JSON library's type error). */
    void setWeights (const nlohmann::json& weights);

protected:
    explicit Conv2DLayerBase (const Dimensions& dimensionsToUse) noexcept : dimensions (dimensionsToUse) {}

    virtual float& kernelWeight (int tap, int outputChannel, int inputChannel, int position) noexcept = 0;
    virtual float& biasValue (int outputChannel) noexcept = 0;

private:
    Dimensions dimensions;
};
