// Built with -mavx2 -mfma (see CMakeLists.txt): nothing here may run before hasAvx2AndFma() said yes,
// and nothing here is inline or a template visible to other translation units, so no AVX2 code can
// stand in for a portable function at link time.
#include "transcription/ConvolutionKernels.h"

#include <immintrin.h>

namespace ConvolutionKernels
{
    namespace
    {
        // Eight output channels of `features` consecutive output features: one weight column per
        // kernel element serves every feature of the tile, the sums stay in registers.
        template <int Features>
        void tileOf8Channels (const float* w, const float* x, float* out, int channelsOut, int rowLength, int featureStep) noexcept
        {
            __m256 sum[Features];
            for (int i = 0; i < Features; ++i)
                sum[i] = _mm256_setzero_ps();

            for (int j = 0; j < rowLength; ++j)
            {
                // w already points at the tile's first channel, and column j starts j ·
                // channelsOut floats further on, so one load yields the same kernel element for
                // eight output channels. The unaligned form asks no alignment of the caller.
                const __m256 column = _mm256_loadu_ps (w + j * channelsOut);
                for (int i = 0; i < Features; ++i)
                    sum[i] = _mm256_fmadd_ps (column, _mm256_broadcast_ss (x + j + i * featureStep), sum[i]);
            }

            for (int i = 0; i < Features; ++i)
                _mm256_storeu_ps (out + i * channelsOut, sum[i]);
        }

        // Sixteen output channels of four features: two weight columns and four inputs per kernel
        // element give eight multiply-adds.
        void tileOf16Channels (const float* w, const float* x, float* out, int channelsOut, int rowLength, int featureStep) noexcept
        {
            // Eight sums, two weight columns and one broadcast input need eleven vector registers,
            // within the sixteen that x86-64 offers with AVX2.
            __m256 lo[4], hi[4];
            for (int i = 0; i < 4; ++i)
                lo[i] = hi[i] = _mm256_setzero_ps();

            for (int j = 0; j < rowLength; ++j)
            {
                const __m256 columnLo = _mm256_loadu_ps (w + j * channelsOut);
                const __m256 columnHi = _mm256_loadu_ps (w + j * channelsOut + 8);
                for (int i = 0; i < 4; ++i)
                {
                    const __m256 value = _mm256_broadcast_ss (x + j + i * featureStep);
                    lo[i] = _mm256_fmadd_ps (columnLo, value, lo[i]);
                    hi[i] = _mm256_fmadd_ps (columnHi, value, hi[i]);
                }
            }

            for (int i = 0; i < 4; ++i)
            {
                _mm256_storeu_ps (out + i * channelsOut, lo[i]);
                _mm256_storeu_ps (out + i * channelsOut + 8, hi[i]);
            }
        }
    }

    void blockedConvolutionAvx2 (const float* weights, const float* input, float* result, int channelsOut,
                                 int featuresOut, int rowLength, int featureStep) noexcept
    {
        // channel carries over from the first loop to the second: 24 channels become one pass of
        // sixteen from channel 0 and one of eight from channel 16. A count that is no multiple of
        // 8 would make the last tile load and store beyond its column.
        int channel = 0;

        for (; channel + 16 <= channelsOut; channel += 16)
            for (int f = 0; f < featuresOut; f += 4)
                tileOf16Channels (weights + channel, input + f * featureStep, result + f * channelsOut + channel,
                                  channelsOut, rowLength, featureStep);

        for (; channel < channelsOut; channel += 8)
        {
            // Twelve features are split into a tile of eight at f = 0 and a tile of four at f = 8.
            // The count must be a multiple of 4, or the last tile would write past the result.
            int f = 0;
            for (; f + 8 <= featuresOut; f += 8)
                tileOf8Channels<8> (weights + channel, input + f * featureStep, result + f * channelsOut + channel,
                                    channelsOut, rowLength, featureStep);
            for (; f < featuresOut; f += 4)
                tileOf8Channels<4> (weights + channel, input + f * featureStep, result + f * channelsOut + channel,
                                    channelsOut, rowLength, featureStep);
        }
    }

    namespace
    {
        float horizontalSum (__m256 v) noexcept
        {
            // Folds the vector in half three times. For 1 to 8, half is {6, 8, 10, 12}, the low
            // two lanes of quarter are 16 and 20, and the final addition gives 36.
            const __m128 half = _mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
            const __m128 quarter = _mm_add_ps (half, _mm_movehl_ps (half, half));
            return _mm_cvtss_f32 (_mm_add_ss (quarter, _mm_movehdup_ps (quarter)));
        }
    }

    void dotConvolutionAvx2 (const float* weights, const float* input, float* result, int featuresOut, int rowLength,
                             int featureStep) noexcept
    {
        // Rounded down to a multiple of 8: a row of 21 weights gives 16, leaving five for the
        // scalar loops; a row shorter than 8 gives 0 and is summed entirely there.
        const int wholeVectors = rowLength / 8 * 8;
        int f = 0;

        // Four features at a time share each loaded run of weights.
        for (; f + 4 <= featuresOut; f += 4)
        {
            const float* x = input + f * featureStep;
            __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps(), sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();
            for (int j = 0; j < wholeVectors; j += 8)
            {
                const __m256 w = _mm256_loadu_ps (weights + j);
                sum0 = _mm256_fmadd_ps (w, _mm256_loadu_ps (x + j), sum0);
                sum1 = _mm256_fmadd_ps (w, _mm256_loadu_ps (x + j + featureStep), sum1);
                sum2 = _mm256_fmadd_ps (w, _mm256_loadu_ps (x + j + 2 * featureStep), sum2);
                sum3 = _mm256_fmadd_ps (w, _mm256_loadu_ps (x + j + 3 * featureStep), sum3);
            }

            // The leftover elements are multiplied one by one, because another load of eight would
            // read past the end of the weights.
            float tails[4] {};
            for (int j = wholeVectors; j < rowLength; ++j)
                for (int i = 0; i < 4; ++i)
                    tails[i] += weights[j] * x[j + i * featureStep];

            result[f] = horizontalSum (sum0) + tails[0];
            result[f + 1] = horizontalSum (sum1) + tails[1];
            result[f + 2] = horizontalSum (sum2) + tails[2];
            result[f + 3] = horizontalSum (sum3) + tails[3];
        }

        // Takes the one to three features left over, such as 8 and 9 of ten, so the feature count
        // has no divisibility rule here.
        for (; f < featuresOut; ++f)
        {
            const float* x = input + f * featureStep;
            __m256 sum = _mm256_setzero_ps();
            for (int j = 0; j < wholeVectors; j += 8)
                sum = _mm256_fmadd_ps (_mm256_loadu_ps (weights + j), _mm256_loadu_ps (x + j), sum);
            float tail = 0.0f;
            for (int j = wholeVectors; j < rowLength; ++j)
                tail += weights[j] * x[j];
            result[f] = horizontalSum (sum) + tail;
        }
    }

    void channelMajorConvolutionAvx2 (const float* weights, const float* channelMajorInput, float* result, int channelsIn,
                                      int channelsOut, int featuresOut, int kernelSizeFeature, int paddedFeatures) noexcept
    {
        // Four channels by three vectors of eight features make twelve sums; with three loaded
        // inputs and one broadcast weight they fill all sixteen vector registers. Neither loop
        // below handles a remainder, so the caller must keep to multiples of 4 channels and 24
        // features, as suitsChannelMajor does.
        constexpr int featuresPerTile = 24, channelsPerTile = 4;

        for (int channel = 0; channel < channelsOut; channel += channelsPerTile)
        {
            for (int f = 0; f < featuresOut; f += featuresPerTile)
            {
                // sum[o][v]: output channel channel + o, output features f + 8v .. f + 8v + 7.
                __m256 sum[channelsPerTile][3];
                for (auto& perChannel : sum)
                    for (auto& v : perChannel)
                        v = _mm256_setzero_ps();

                for (int m = 0; m < kernelSizeFeature; ++m)
                {
                    for (int c = 0; c < channelsIn; ++c)
                    {
                        // With stride 1, output feature f at kernel position m reads padded
                        // feature f + m, so a tile's inputs are consecutive: f = 24 and m = 2 read
                        // features 26 to 49 of channel c. The length asserted in
                        // FeatureConvolution keeps the last load inside that channel's run.
                        const float* x = channelMajorInput + c * paddedFeatures + f + m;
                        const __m256 x0 = _mm256_loadu_ps (x), x1 = _mm256_loadu_ps (x + 8), x2 = _mm256_loadu_ps (x + 16);
                        // The weights keep the column-major layout of the blocked kernel. With two
                        // input and eight output channels, m = 1, c = 1 and channel = 4 give
                        // offset (1 · 2 + 1) · 8 + 4 = 28.
                        const float* w = weights + (m * channelsIn + c) * channelsOut + channel;

                        for (int o = 0; o < channelsPerTile; ++o)
                        {
                            const __m256 weight = _mm256_broadcast_ss (w + o);
                            sum[o][0] = _mm256_fmadd_ps (weight, x0, sum[o][0]);
                            sum[o][1] = _mm256_fmadd_ps (weight, x1, sum[o][1]);
                            sum[o][2] = _mm256_fmadd_ps (weight, x2, sum[o][2]);
                        }
                    }
                }

                // Back to the layer's layout, channel running fastest.
                alignas (32) float tile[channelsPerTile][featuresPerTile];
                // This store requires 32-byte alignment. The array has it, and each row of 24
                // floats is 96 bytes, so every group of eight starts on such a boundary.
                for (int o = 0; o < channelsPerTile; ++o)
                    for (int v = 0; v < 3; ++v)
                        _mm256_store_ps (&tile[o][v * 8], sum[o][v]);

                // Transposes the tile while overwriting the result: with eight output channels, f
                // = 0 and channel = 4, tile[1][2] goes to 2 · 8 + 4 + 1 = 21. Adding to earlier
                // frames is left to the layer's ring.
                for (int i = 0; i < featuresPerTile; ++i)
                    for (int o = 0; o < channelsPerTile; ++o)
                        result[(f + i) * channelsOut + channel + o] = tile[o][i];
            }
        }
    }
}
