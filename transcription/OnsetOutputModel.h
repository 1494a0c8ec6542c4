#pragma once

#include "transcription/CnnModel.h"
#include "transcription/Conv2DLayer.h"
#include "transcription/SigmoidActivation.h"

/** The second half of the note CNN's onset path: per note bin the note posterior followed by 32
    onset features (88 × 33) in, 88 onset posteriors out. Convolution 88×33 → 88×1 (3 taps, 3
    wide), sigmoid; its output trails the input by 1 frame.

    The transcription job's thread; forward allocates nothing.
*/
class OnsetOutputModel final : public CnnModel
{
public:
    using Convolution0 = Conv2DLayer<88, 33, 88, 1, 3, 3, 1>;
    using InputFrame = Convolution0::InputFrame;
    using OutputFrame = SigmoidActivation<88>::Frame;

    OnsetOutputModel() noexcept;

    void forward (const InputFrame& input) noexcept;
    const OutputFrame& getOutput() const noexcept { return sigmoid.getOutput(); }

private:
    Convolution0 convolution0;
    SigmoidActivation<88> sigmoid;
};
