#pragma once

#include "transcription/ActivationLayerBase.h"

#include <Eigen/Core>

/** The logistic sigmoid over a frame of N values, y = 1 / (1 + e^(−x)), in single precision with
    Eigen's vectorised exponential.

    Any thread; no allocation.
*/
template <int Size>
class SigmoidActivation final : public ActivationLayerBase
{
public:
    using Frame = Eigen::Matrix<float, Size, 1>;

    SigmoidActivation() noexcept : ActivationLayerBase ("sigmoid", Size) { output.setZero(); }

    void forward (const Frame& input) noexcept
    {
        output = (1.0f + (-input.array()).exp()).inverse().matrix();
    }

    const Frame& getOutput() const noexcept { return output; }

private:
    Frame output;
};
