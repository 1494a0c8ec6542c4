#pragma once

#include "transcription/CnnModel.h"
#include "transcription/Conv2DLayer.h"
#include "transcription/ReluActivation.h"

/** The first half of the note CNN's onset path: a feature frame of 264 features × 8 harmonics
    in, 88 note bins × 32 onset features out. Convolution 264×8 → 88×32 (5 taps, 5 wide,
    stride 3), ReLU; its output trails the input by 2 frames.

    The transcription job's thread; forward allocates nothing.
*/
class OnsetInputModel final : public CnnModel
{
public:
    using Convolution0 = Conv2DLayer<264, 8, 88, 32, 5, 5, 3>;
    using InputFrame = Convolution0::InputFrame;
    using OutputFrame = ReluActivation<2816>::Frame;

    OnsetInputModel() noexcept;

    void forward (const InputFrame& input) noexcept;
    const OutputFrame& getOutput() const noexcept { return relu.getOutput(); }

private:
    Convolution0 convolution0;
    ReluActivation<2816> relu;
};
