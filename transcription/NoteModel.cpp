/*
 * Passes one frame through four layers in order, each reading the output its predecessor holds
 * after its own forward.
 */
#include "transcription/NoteModel.h"

NoteModel::NoteModel() noexcept
    : CnnModel (264, { &convolution0, &relu, &convolution1, &sigmoid })
{
}

void NoteModel::forward (const InputFrame& input) noexcept
{
    convolution0.forward (input);
    relu.forward (convolution0.getOutput());
    convolution1.forward (relu.getOutput());
    sigmoid.forward (convolution1.getOutput());
}
