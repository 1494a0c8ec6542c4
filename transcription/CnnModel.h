#pragma once

#include "transcription/CnnLoadResult.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CnnLayer;

/** The part of a note-CNN model that loads its parameters from a model document.

    A document is one JSON object: "in_shape" [1, null, F, C] and "layers", the layer objects in
    order of computation. The model walks its own fixed sequence of layers (convolution,
    activation, ...), each step reading the document layer at a shared index; every dimension
    comes from the model's definition, the document supplies only kernels and biases.

    Loading never throws: a document that cannot be read is rejected with every parameter zero,
    one that does not fit the model keeps zero parameters where it does not fit (see
    CnnLoadResult). With debug set, the diagnostic lines go to standard output.

    The concrete models (ContourModel, NoteModel, OnsetInputModel, OnsetOutputModel) add the
    fixed-size layers and their forward pass. One thread at a time.
*/
class CnnModel
{
public:
    virtual ~CnnModel() = default;

    /** Loads a parsed document; customLayerTypes names document layer types whose weights are
        skipped. */
    CnnLoadResult loadDocument (const nlohmann::json& document, bool debug, const std::vector<std::string>& customLayerTypes);

    /** Parses a document over exactly these bytes (nothing but white space may follow, no
        comments) and loads it. */
    CnnLoadResult loadDocumentText (std::string_view documentText, bool debug, const std::vector<std::string>& customLayerTypes);

    /** Clears the time state of every layer; parameters stay. */
    void resetState() noexcept;

    /** Sets every kernel weight and bias to zero. */
    void clearParameters() noexcept;

protected:
    /** The layers are the derived model's members, in order of computation. */
    CnnModel (int inputSize, std::initializer_list<CnnLayer*> layers) noexcept;

    CnnModel (const CnnModel&) = delete;
    CnnModel& operator= (const CnnModel&) = delete;

private:
    static constexpr size_t maxLayers = 4;

    int inputSize;
    std::array<CnnLayer*, maxLayers> layers {};
    size_t numLayers = 0;
};
