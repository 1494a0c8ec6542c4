#pragma once

#include "transcription/CnnModel.h"
#include "transcription/Conv2DLayer.h"
#include "transcription/ReluActivation.h"
#include "transcription/SigmoidActivation.h"

/** The note CNN's note model: 264 contour values in, 88 note posteriors out. Convolution
    264×1 → 88×32 (7 taps, 7 wide, stride 3), ReLU, convolution 88×32 → 88×1 (7 taps, 3 wide),
    sigmoid; its output trails the input by 6 frames.

    The transcription job's thread; forward allocates nothing.
*/
class NoteModel final : public CnnModel
{
public:
    using Convolution0 = Conv2DLayer<264, 1, 88, 32, 7, 7, 3>;
    using Convolution1 = Conv2DLayer<88, 32, 88, 1, 7, 3, 1>;
    using InputFrame = Convolution0::InputFrame;
    using OutputFrame = SigmoidActivation<88>::Frame;

    NoteModel() noexcept;

    void forward (const InputFrame& input) noexcept;
    const OutputFrame& getOutput() const noexcept { return sigmoid.getOutput(); }

private:
    Convolution0 convolution0;
    ReluActivation<2816> relu;
    Convolution1 convolution1;
    SigmoidActivation<88> sigmoid;
};
