/*
 * Convolves one frame and rectifies it, the result staying in the last layer until the next
 * forward.
 */
#include "transcription/OnsetInputModel.h"

OnsetInputModel::OnsetInputModel() noexcept
    : CnnModel (2112, { &convolution0, &relu })
{
}

void OnsetInputModel::forward (const InputFrame& input) noexcept
{
    convolution0.forward (input);
    relu.forward (convolution0.getOutput());
}
