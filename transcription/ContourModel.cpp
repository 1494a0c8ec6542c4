/*
 * Runs the four layers in the order the constructor lists them, each fed by the one before; 2112
 * is 264 × 8.
 */
#include "transcription/ContourModel.h"

ContourModel::ContourModel() noexcept
    : CnnModel (2112, { &convolution0, &relu, &convolution1, &sigmoid })
{
}

void ContourModel::forward (const InputFrame& input) noexcept
{
    convolution0.forward (input);
    relu.forward (convolution0.getOutput());
    convolution1.forward (relu.getOutput());
    sigmoid.forward (convolution1.getOutput());
}
