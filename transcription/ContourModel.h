#pragma once

#include "transcription/CnnModel.h"
#include "transcription/Conv2DLayer.h"
#include "transcription/ReluActivation.h"
#include "transcription/SigmoidActivation.h"

/** The note CNN's pitch-contour model: a feature frame of 264 features × 8 harmonics in, 264
    contour values out. Convolution 264×8 → 264×8 (3 taps, 39 wide), ReLU, convolution
    264×8 → 264×1 (5 taps, 5 wide), sigmoid; its output trails the input by 3 frames.

    The transcription job's thread; forward allocates nothing.
*/
class ContourModel final : public CnnModel
{
public:
    using Convolution0 = Conv2DLayer<264, 8, 264, 8, 3, 39, 1>;
    using Convolution1 = Conv2DLayer<264, 8, 264, 1, 5, 5, 1>;
    using InputFrame = Convolution0::InputFrame;
    using OutputFrame = SigmoidActivation<264>::Frame;

    ContourModel() noexcept;

    void forward (const InputFrame& input) noexcept;
    const OutputFrame& getOutput() const noexcept { return sigmoid.getOutput(); }

private:
    Convolution0 convolution0;
    ReluActivation<2112> relu;
    Convolution1 convolution1;
    SigmoidActivation<264> sigmoid;
};
