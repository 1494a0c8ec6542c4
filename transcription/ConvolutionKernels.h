#pragma once

/** The note CNN's wide convolutions, chosen once at run time for the processor they run on.

    A blocked convolution computes, for every output feature f and output channel o,

        result[f · Cout + o] = Σ over j < rowLength of weights[j · Cout + o] · input[f · featureStep + j]

    with the weights column-major (all output channels of one kernel element together), Cout a
    multiple of 8 and the number of features a multiple of 4: the layout FeatureConvolution keeps.

    The AVX2 and FMA version is built in a translation unit of its own with those instructions
    enabled and called only where the processor has them, so the plug-in still runs on any
    x86-64 processor; elsewhere the caller keeps its own portable code. Any thread; no allocation.
*/
namespace ConvolutionKernels
{
    using BlockedConvolution = void (*) (const float* weights, const float* input, float* result, int channelsOut,
                                         int featuresOut, int rowLength, int featureStep) noexcept;

    /** The AVX2/FMA blocked convolution when this processor has both and it is not forced off,
        else nullptr (the caller runs its portable code). */
    BlockedConvolution getBlockedConvolution() noexcept;

    /** A stride-1 convolution over an input held channel-major (channel c's padded features at
        channelMajorInput[c · paddedFeatures ...]), with the same weights and result layout as the
        blocked convolution; for Cout a multiple of 4 and a number of features a multiple of 24.
        Loading a run of features at once instead of broadcasting each input value halves the
        loads per multiply-add on the widest layer. */
    using ChannelMajorConvolution = void (*) (const float* weights, const float* channelMajorInput, float* result,
                                              int channelsIn, int channelsOut, int featuresOut, int kernelSizeFeature,
                                              int paddedFeatures) noexcept;

    /** The AVX2/FMA channel-major convolution, or nullptr as getBlockedConvolution. */
    ChannelMajorConvolution getChannelMajorConvolution() noexcept;

    /** A single-output-channel convolution: result[f] = Σ over j < rowLength of
        weights[j] · input[f · featureStep + j], for any number of features. */
    using DotConvolution = void (*) (const float* weights, const float* input, float* result, int featuresOut, int rowLength,
                                     int featureStep) noexcept;

    /** The AVX2/FMA single-channel convolution, or nullptr as getBlockedConvolution. */
    DotConvolution getDotConvolution() noexcept;

    /** True when this processor can run the AVX2/FMA kernels. */
    bool hasAvx2AndFma() noexcept;

    /** Makes getBlockedConvolution answer nullptr (true) or choose again (false), so that tests
        and benchmarks run the portable path on any processor. Not while a convolution runs. */
    void forcePortableForTesting (bool portableOnly) noexcept;

    /** The AVX2/FMA kernels themselves; call only where hasAvx2AndFma(). */
    void blockedConvolutionAvx2 (const float* weights, const float* input, float* result, int channelsOut,
                                 int featuresOut, int rowLength, int featureStep) noexcept;
    void dotConvolutionAvx2 (const float* weights, const float* input, float* result, int featuresOut, int rowLength,
                             int featureStep) noexcept;
    void channelMajorConvolutionAvx2 (const float* weights, const float* channelMajorInput, float* result, int channelsIn,
                                      int channelsOut, int featuresOut, int kernelSizeFeature, int paddedFeatures) noexcept;
}
