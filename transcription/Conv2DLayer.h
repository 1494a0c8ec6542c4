#pragma once

#include "transcription/Conv2DLayerBase.h"
#include "transcription/FeatureConvolution.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstdint>

/** A streaming two-dimensional convolution over time and feature, one new frame per call.

    Frames are Fin features × Cin channels (in) and Fout × Cout (out), feature-major with the
    channel running fastest. Along the feature axis the layer pads "same" (Fout = ⌈Fin / stride⌉,
    the padding split with the smaller half first); along time it keeps a ring of Kt partial
    output frames, so that

        out_t = bias + Σ over k of tap_k (x_{t − (Kt − 1) + k}):

    tap k of the document applies to the frame Kt − 1 − k calls back, the last tap to the current
    frame, and frames before the first call after a reset count as zero. Measured against a
    convolution centred in time, the output trails by (Kt − 1) / 2 frames.

    Every dimension is a template parameter; all frames, kernels and the ring live inside the
    object, so forward allocates nothing. One thread at a time: the owner of the model.
*/
template <int FeaturesIn, int ChannelsIn, int FeaturesOut, int ChannelsOut, int KernelSizeTime, int KernelSizeFeature, int Stride>
class Conv2DLayer final : public Conv2DLayerBase
{
public:
    static constexpr int inputSize = FeaturesIn * ChannelsIn;
    static constexpr int outputSize = FeaturesOut * ChannelsOut;
    static constexpr int padding = std::max ((FeaturesOut - 1) * Stride + KernelSizeFeature - FeaturesIn, 0);
    static constexpr int paddingLeft = padding / 2;
    static constexpr int paddedFeatures = FeaturesIn + padding;

    static_assert (FeaturesOut == (FeaturesIn + Stride - 1) / Stride, "\"same\" padding gives ceil (Fin / stride) features");

    using Tap = FeatureConvolution<paddedFeatures, ChannelsIn, FeaturesOut, ChannelsOut, KernelSizeFeature, Stride>;
    using InputFrame = Eigen::Matrix<float, inputSize, 1>;
    using OutputFrame = Eigen::Matrix<float, outputSize, 1>;

    Conv2DLayer() noexcept
        : Conv2DLayerBase ({ FeaturesIn, ChannelsIn, FeaturesOut, ChannelsOut, KernelSizeTime, KernelSizeFeature, Stride })
    {
        output.setZero();
        bias.setZero();
        paddedInput.setZero();
        channelMajorInput.setZero();
        resetState();
    }

    /** Takes frame x_t, writes out_t into the output frame and advances the time state by one. */
    void forward (const InputFrame& input) noexcept
    {
        // The padding around the features stays zero from construction on.
        paddedInput.template segment<inputSize> (paddingLeft * ChannelsIn) = input;

        [[maybe_unused]] ConvolutionKernels::ChannelMajorConvolution channelMajor = nullptr;
        if constexpr (Tap::suitsChannelMajor)
        {
            channelMajor = ConvolutionKernels::getChannelMajorConvolution();
            if (channelMajor != nullptr)
                Eigen::Map<Eigen::Matrix<float, paddedFeatures, ChannelsIn>> (channelMajorInput.data()) = Eigen::Map<const Eigen::Matrix<float, ChannelsIn, paddedFeatures>> (paddedInput.data()).transpose();
        }

        for (int k = 0; k < KernelSizeTime; ++k)
        {
            if constexpr (Tap::suitsChannelMajor)
            {
                if (channelMajor != nullptr)
                    taps[(size_t) k].computeChannelMajor (channelMajor, channelMajorInput.data());
                else
                    taps[(size_t) k].compute (paddedInput);
            }
            else
            {
                taps[(size_t) k].compute (paddedInput);
            }
            ring[(size_t) ((ringIndex + KernelSizeTime - 1 - k) % KernelSizeTime)] += taps[(size_t) k].result;
        }

        auto& due = ring[(size_t) ringIndex];
        asFeatureColumns (output) = asFeatureColumns (due).colwise() + bias;
        due.setZero();

        ringIndex = (ringIndex + 1) % KernelSizeTime;
    }

    const OutputFrame& getOutput() const noexcept { return output; }

    void resetState() noexcept override
    {
        for (auto& slot : ring)
            slot.setZero();
        ringIndex = 0;
    }

    void clearParameters() noexcept override
    {
        for (auto& tap : taps)
            tap.kernel.setZero();
        bias.setZero();
    }

private:
    using FeatureColumns = Eigen::Matrix<float, ChannelsOut, FeaturesOut>;

    static Eigen::Map<FeatureColumns> asFeatureColumns (OutputFrame& frame) noexcept
    {
        return Eigen::Map<FeatureColumns> (frame.data());
    }

    float& kernelWeight (int tap, int outputChannel, int inputChannel, int position) noexcept override
    {
        return taps[(size_t) tap].kernel (outputChannel, position * ChannelsIn + inputChannel);
    }

    float& biasValue (int outputChannel) noexcept override
    {
        return bias (outputChannel);
    }

    OutputFrame output;
    std::array<Tap, (size_t) KernelSizeTime> taps;
    std::array<OutputFrame, (size_t) KernelSizeTime> ring;
    std::int32_t ringIndex = 0;
    Eigen::Matrix<float, ChannelsOut, 1> bias;
    Eigen::Matrix<float, paddedFeatures * ChannelsIn, 1> paddedInput;
    // The padded input transposed, channel by channel, for the channel-major kernel (one float
    // where no layer of this shape uses it).
    Eigen::Matrix<float, Tap::suitsChannelMajor ? paddedFeatures * ChannelsIn : 1, 1> channelMajorInput;
};
