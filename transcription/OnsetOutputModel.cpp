/*
 * Convolves one frame and squashes each value with the sigmoid, keeping the result until the next
 * forward.
 */
#include "transcription/OnsetOutputModel.h"

OnsetOutputModel::OnsetOutputModel() noexcept
    : CnnModel (2904, { &convolution0, &sigmoid })
{
}

void OnsetOutputModel::forward (const InputFrame& input) noexcept
{
    convolution0.forward (input);
    sigmoid.forward (convolution0.getOutput());
}
