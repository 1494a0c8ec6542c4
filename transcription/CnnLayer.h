#pragma once

class CnnLoadContext;

/** One layer of a note-CNN model as the model's loader sees it.

    loadStep reads the layer's part of a model document through the shared context; it may throw
    (CnnDocumentError, the JSON library's exceptions), and CnnModel::loadDocument catches. The
    arithmetic lives in the concrete layer types, whose frames are fixed-size.

    One thread at a time: the one that owns the model.
*/
class CnnLayer
{
public:
    virtual ~CnnLayer() = default;

    virtual void loadStep (CnnLoadContext& context) = 0;

    /** Sets every kernel weight and bias to zero. */
    virtual void clearParameters() noexcept {}

    /** Returns the time state to zero; parameters stay. */
    virtual void resetState() noexcept {}
};
