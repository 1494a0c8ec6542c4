#pragma once

#include "transcription/ConvolutionKernels.h"

#include <Eigen/Core>

/** One time tap of a Conv2DLayer: Cout rows of Kf·Cin weights applied along the feature axis of
    one input frame.

    The frame it reads is the layer's input with its "same" padding already in place (zeros
    around the Fin features), so output feature f reads the Kf·Cin consecutive values from padded
    feature f·stride on. No bias, no state of its own.

    With a single output channel each result is one fixed-size dot product. With output channels
    in multiples of eight, results are computed in blocks of eight channels × four features whose
    sums stay in registers: every weight column loaded serves four features, which is what makes
    the wide layers fast. Where the processor has AVX2 and FMA those blocks run in the kernels of
    ConvolutionKernels instead, which give the same sums up to rounding.

    Any thread; no allocation.
*/
template <int PaddedFeatures, int ChannelsIn, int FeaturesOut, int ChannelsOut, int KernelSizeFeature, int Stride>
class FeatureConvolution
{
public:
    static constexpr int rowLength = KernelSizeFeature * ChannelsIn;
    static constexpr bool isBlocked = ChannelsOut % 8 == 0 && FeaturesOut % 4 == 0;

    // Blocked: a weight column (all output channels of one position and input channel) is contiguous.
    using Kernel = Eigen::Matrix<float, ChannelsOut, rowLength, ChannelsOut == 1 ? Eigen::RowMajor : Eigen::ColMajor>;
    using PaddedFrame = Eigen::Matrix<float, PaddedFeatures * ChannelsIn, 1>;
    using ResultFrame = Eigen::Matrix<float, FeaturesOut * ChannelsOut, 1>;

    static_assert ((FeaturesOut - 1) * Stride + KernelSizeFeature <= PaddedFeatures, "the padded frame is too short");
    static_assert (isBlocked || ChannelsOut == 1, "output channels must be 1 or a multiple of 8");

    FeatureConvolution() noexcept
    {
        kernel.setZero();
        result.setZero();
    }

    void compute (const PaddedFrame& input) noexcept
    {
        if constexpr (isBlocked)
        {
            if (const auto wide = ConvolutionKernels::getBlockedConvolution())
                wide (kernel.data(), input.data(), result.data(), ChannelsOut, FeaturesOut, rowLength, featureStep);
            else
                computeBlocked (input);
        }
        else if (const auto wide = ConvolutionKernels::getDotConvolution())
        {
            wide (kernel.data(), input.data(), result.data(), FeaturesOut, rowLength, Stride * ChannelsIn);
        }
        else
        {
            for (int f = 0; f < FeaturesOut; ++f)
                result (f) = kernel.row (0).dot (input.template segment<rowLength> (f * Stride * ChannelsIn).transpose());
        }
    }

    /** True when a stride-1 layer of this shape runs the channel-major kernel; the layer then
        hands computeChannelMajor its input transposed once for all its taps. */
    static constexpr bool suitsChannelMajor = Stride == 1 && ChannelsOut % 4 == 0 && FeaturesOut % 24 == 0
                                              && ChannelsIn > 1 && ChannelsOut > 1;

    /** compute() for an input held channel-major (PaddedFeatures values per input channel);
        only where getChannelMajorConvolution() gave a kernel. */
    void computeChannelMajor (ConvolutionKernels::ChannelMajorConvolution convolve, const float* channelMajorInput) noexcept
    {
        convolve (kernel.data(), channelMajorInput, result.data(), ChannelsIn, ChannelsOut, FeaturesOut, KernelSizeFeature,
                  PaddedFeatures);
    }

    Kernel kernel;
    ResultFrame result;

private:
    using Column = Eigen::Matrix<float, 8, 1>;
    static constexpr int featureStep = Stride * ChannelsIn;

    void computeBlocked (const PaddedFrame& input) noexcept
    {
        for (int channel = 0; channel < ChannelsOut; channel += 8)
        {
            for (int f = 0; f < FeaturesOut; f += 4)
            {
                const float* x = input.data() + f * featureStep;
                Column sum0 = Column::Zero(), sum1 = Column::Zero(), sum2 = Column::Zero(), sum3 = Column::Zero();

                for (int j = 0; j < rowLength; ++j)
                {
                    const Column w = kernel.template block<8, 1> (channel, j);
                    sum0.noalias() += w * x[j];
                    sum1.noalias() += w * x[j + featureStep];
                    sum2.noalias() += w * x[j + 2 * featureStep];
                    sum3.noalias() += w * x[j + 3 * featureStep];
                }

                result.template segment<8> ((f + 0) * ChannelsOut + channel) = sum0;
                result.template segment<8> ((f + 1) * ChannelsOut + channel) = sum1;
                result.template segment<8> ((f + 2) * ChannelsOut + channel) = sum2;
                result.template segment<8> ((f + 3) * ChannelsOut + channel) = sum3;
            }
        }
    }
};
