#pragma once

#include "transcription/ActivationLayerBase.h"

#include <Eigen/Core>

/** ReLU over a frame of N values: y = x where x is not below zero, otherwise 0.

    Any thread; no allocation.
*/
template <int Size>
class ReluActivation final : public ActivationLayerBase
{
public:
    using Frame = Eigen::Matrix<float, Size, 1>;

    ReluActivation() noexcept : ActivationLayerBase ("relu", Size) { output.setZero(); }

    void forward (const Frame& input) noexcept
    {
        output = (input.array() < 0.0f).select (0.0f, input.array()).matrix();
    }

    const Frame& getOutput() const noexcept { return output; }

private:
    Frame output;
};
