#pragma once

#include <juce_core/juce_core.h>

/** How loading a note-CNN model document went.

    loaded: every layer of the model received its parameters (except layers of a type the caller
    asked to skip, which keep zero parameters). mismatched: the document parsed but
    does not fit the model (input size, layer count, type, size, kernel sizes, stride, dilation or
    activation); the layers it did not fit keep zero parameters. rejected: the document cannot be
    read (syntax, a missing key, a value of the wrong kind, a short bias, a kernel index beyond the
    model's extents); every parameter of the model is zero.
*/
enum class CnnLoadStatus
{
    loaded,
    mismatched,
    rejected
};

struct CnnLoadResult
{
    CnnLoadStatus status = CnnLoadStatus::rejected;
    juce::String message;   // empty when loaded; otherwise where and what, e.g. "document layer 1: Wrong stride! Expected: 3"

    bool isLoaded() const noexcept { return status == CnnLoadStatus::loaded; }
};
