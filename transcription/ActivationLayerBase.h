#pragma once

#include "transcription/CnnLayer.h"

#include <juce_core/juce_core.h>

#include <string>

/** What ReluActivation and SigmoidActivation share: their step of the document loader.

    An activation carries no parameters; its step reads the "activation" of the current document
    layer (the convolution's own object, or a separate one) and checks it against the model's
    definition. The model applies the activation of its definition whatever the document names.

    The thread that loads the model.
*/
class ActivationLayerBase : public CnnLayer
{
public:
    void loadStep (CnnLoadContext& context) override;

    /** Compares a document's activation and layer size with the built-in ones; reports the first
        mismatch. */
    bool check (const std::string& activation, int layerSize, CnnLoadContext& context) const;

    const char* getName() const noexcept { return name; }
    int getSize() const noexcept { return size; }

protected:
    ActivationLayerBase (const char* nameToUse, int sizeToUse) noexcept : name (nameToUse), size (sizeToUse) {}

private:
    const char* name;
    int size;
};
