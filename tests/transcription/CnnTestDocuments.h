/*
 * Builds model documents from layer shapes and from functions that supply single weights.
 * makeDocument calls makeLayer for each shape, which asks the KernelValues and BiasValues
 * functions for every number, and toText turns the result into text. The functions depend only on
 * their indices and captured values, so a test can call them again to compute expected results
 * without reading the document back.
 */
#pragma once

// Note-CNN model documents built in code, in the exact format of the embedded ones (keys in
// document order, two-space indentation, CR LF line ends), with the shapes written out here
// independently of the library's own constants.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace cnntest
{
    /** One convolution layer of a document and the activation its object names. */
    struct LayerShape
    {
        // Written to the document as it stands.
        const char* activation;
        int featuresIn;
        int channelsIn;
        int featuresOut;
        int channelsOut;
        int kernelSizeTime;
        int kernelSizeFeature;
        int stride;
        // Half of the total padding (featuresOut - 1) · stride + kernelSizeFeature - featuresIn.
        // For 88 outputs, stride 3, 7 positions and 264 inputs that is 261 + 7 - 264 = 4, so 2.
        // The document itself says only "same".
        int paddingLeft;   // of "same" padding along the feature axis
    };

    // Within a list, each layer's output features and channels must equal the next layer's input,
    // as 264 × 8 does here.
    inline const std::vector<LayerShape> contourLayers { { "relu", 264, 8, 264, 8, 3, 39, 1, 19 },
                                                         { "sigmoid", 264, 8, 264, 1, 5, 5, 1, 2 } };
    inline const std::vector<LayerShape> noteLayers { { "relu", 264, 1, 88, 32, 7, 7, 3, 2 },
                                                      { "sigmoid", 88, 32, 88, 1, 7, 3, 1, 1 } };
    inline const std::vector<LayerShape> onsetInputLayers { { "relu", 264, 8, 88, 32, 5, 5, 3, 1 } };
    inline const std::vector<LayerShape> onsetOutputLayers { { "sigmoid", 88, 33, 88, 1, 3, 3, 1, 1 } };

    /** Kernel value at [k][m][c][o] of the layer with the given index. */
    using KernelValues = std::function<double (int layer, int k, int m, int c, int o)>;
    /** Bias of output channel o of the layer with the given index. */
    using BiasValues = std::function<double (int layer, int o)>;

    inline KernelValues zeroKernels()
    {
        return [] (int, int, int, int, int) { return 0.0; };
    }

    inline BiasValues zeroBiases()
    {
        return [] (int, int) { return 0.0; };
    }

    // Indices in the kernel's nesting order. The last tap belongs to the current frame and tap 0
    // to the oldest.
    struct WeightPosition
    {
        int tap;
        int position;
        int channelIn;
        int channelOut;
    };

    /** 1 at the given places of the given layers, 0 elsewhere. */
    struct SingleWeight
    {
        int layer;
        WeightPosition at;
    };

    // The list is captured by value, so the returned function stays valid after the caller's
    // vector is gone. An empty list gives an all-zero kernel.
    inline KernelValues singleWeights (std::vector<SingleWeight> ones)
    {
        return [ones] (int layer, int k, int m, int c, int o) {
            for (const auto& one : ones)
                if (one.layer == layer && one.at.tap == k && one.at.position == m && one.at.channelIn == c && one.at.channelOut == o)
                    return 1.0;
            return 0.0;
        };
    }

    /** A repeatable value in [−scale, scale) for every index, scaled to the layer's fan-in so that
        activations stay in a useful range. */
    inline double hashedValue (std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d, std::uint64_t e)
    {
        auto x = seed * 0x9E3779B97F4A7C15ull;
        // The indices are mixed in one after another, so their order matters and swapping two of
        // them normally changes the result. The added constant keeps seed 0 with zero indices from
        // staying at 0. Unsigned overflow wraps, which keeps the values repeatable.
        for (auto v : { a, b, c, d, e })
        {
            x ^= v + 0x9E3779B97F4A7C15ull + (x << 6) + (x >> 2);
            x *= 0xBF58476D1CE4E5B9ull;
            x ^= x >> 31;
        }
        // The shift leaves 53 bits, as many as a double holds exactly. Scaling by 2^-53 gives [0,
        // 1), and the last step stretches this to [-1, 1). Callers apply any further scale.
        return (double) (x >> 11) * 0x1.0p-53 * 2.0 - 1.0;
    }

    inline KernelValues randomKernels (std::uint64_t seed, const std::vector<LayerShape>& layers)
    {
        return [seed, layers] (int layer, int k, int m, int c, int o) {
            const auto& shape = layers[(size_t) layer];
            // For 3 taps, 39 positions and 8 channels this is 936, so the weights stay within
            // about ±0.056. Larger kernels get smaller weights, which keeps the sums at a similar
            // size.
            const auto fanIn = shape.kernelSizeTime * shape.kernelSizeFeature * shape.channelsIn;
            return hashedValue (seed, (std::uint64_t) layer, (std::uint64_t) k, (std::uint64_t) m, (std::uint64_t) c, (std::uint64_t) o)
                   * 1.7 / std::sqrt ((double) fanIn);
        };
    }

    inline BiasValues randomBiases (std::uint64_t seed)
    {
        // Without the shifted seed, the bias of channel o would come from the same hash as the
        // weight at tap o with all other indices zero. Values lie within ±0.1.
        return [seed] (int layer, int o) { return 0.1 * hashedValue (seed + 1, (std::uint64_t) layer, (std::uint64_t) o, 0, 0, 0); };
    }

    // The nesting is tap, feature position, input channel, output channel, with the output channel
    // innermost. Tests address single weights by these indices, so the loop order is part of the
    // format.
    inline nlohmann::ordered_json makeLayer (const LayerShape& shape, int layerIndex, const KernelValues& kernel, const BiasValues& bias)
    {
        auto kernelArray = nlohmann::ordered_json::array();
        for (int k = 0; k < shape.kernelSizeTime; ++k)
        {
            auto tap = nlohmann::ordered_json::array();
            for (int m = 0; m < shape.kernelSizeFeature; ++m)
            {
                auto position = nlohmann::ordered_json::array();
                for (int c = 0; c < shape.channelsIn; ++c)
                {
                    auto channel = nlohmann::ordered_json::array();
                    for (int o = 0; o < shape.channelsOut; ++o)
                        channel.push_back (kernel (layerIndex, k, m, c, o));
                    position.push_back (std::move (channel));
                }
                tap.push_back (std::move (position));
            }
            kernelArray.push_back (std::move (tap));
        }

        auto biasArray = nlohmann::ordered_json::array();
        for (int o = 0; o < shape.channelsOut; ++o)
            biasArray.push_back (bias (layerIndex, o));

        nlohmann::ordered_json layer;
        layer["type"] = "conv2d";
        layer["activation"] = shape.activation;
        // Features are at index 2 and channels at index 3; the time dimension is null because the
        // sequence length is open.
        layer["shape"] = nlohmann::ordered_json::array ({ 1, nullptr, shape.featuresOut, shape.channelsOut });
        layer["kernel_size_time"] = shape.kernelSizeTime;
        layer["kernel_size_feature"] = shape.kernelSizeFeature;
        layer["dilation"] = 1;
        layer["strides"] = shape.stride;
        layer["num_filters_in"] = shape.channelsIn;
        layer["num_features_in"] = shape.featuresIn;
        layer["num_filters_out"] = shape.channelsOut;
        layer["padding"] = "same";
        // Element 0 is the kernel and element 1 the bias.
        layer["weights"] = nlohmann::ordered_json::array ({ std::move (kernelArray), std::move (biasArray) });
        return layer;
    }

    // The list must not be empty, since the input shape is taken from its first layer.
    inline nlohmann::ordered_json makeDocument (const std::vector<LayerShape>& layers, const KernelValues& kernel, const BiasValues& bias)
    {
        nlohmann::ordered_json document;
        document["in_shape"] = nlohmann::ordered_json::array ({ 1, nullptr, layers.front().featuresIn, layers.front().channelsIn });
        document["layers"] = nlohmann::ordered_json::array();
        for (size_t i = 0; i < layers.size(); ++i)
            document["layers"].push_back (makeLayer (layers[i], (int) i, kernel, bias));
        return document;
    }

    /** Two-space indentation and CR LF line ends, as the embedded documents are written. */
    inline std::string toText (const nlohmann::ordered_json& document)
    {
        const auto compact = document.dump (2);
        std::string text;
        text.reserve (compact.size() + compact.size() / 8);
        for (auto ch : compact)
        {
            // Only line breaks from the indentation occur here, because JSON writes a line break
            // inside a string as an escape sequence.
            if (ch == '\n')
                text += '\r';
            text += ch;
        }
        return text + "\r\n";
    }

    /** The texts of the four documents, kept alive for a NoteCnn::Documents view. */
    struct DocumentTexts
    {
        std::string contour;
        std::string note;
        std::string onsetInput;
        std::string onsetOutput;
    };

    inline DocumentTexts makeRandomDocumentTexts (std::uint64_t seed)
    {
        // The initialisers go by position and all members are strings, so their order must follow
        // DocumentTexts. Steps of 10 keep the seeds apart, including the seed + 1 used for biases.
        return { toText (makeDocument (contourLayers, randomKernels (seed, contourLayers), randomBiases (seed))),
                 toText (makeDocument (noteLayers, randomKernels (seed + 10, noteLayers), randomBiases (seed + 10))),
                 toText (makeDocument (onsetInputLayers, randomKernels (seed + 20, onsetInputLayers), randomBiases (seed + 20))),
                 toText (makeDocument (onsetOutputLayers, randomKernels (seed + 30, onsetOutputLayers), randomBiases (seed + 30))) };
    }

    /** A feature frame of 264 × 8 repeatable values in [0, 1). */
    inline std::vector<float> makeFeatureFrame (std::uint64_t seed, int frame)
    {
        std::vector<float> values (264 * 8);
        // The trailing 7s are fixed hash indices that differ from those in the model tests' own
        // inputs, so the same seed gives other values there.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) (0.5 + 0.5 * hashedValue (seed, (std::uint64_t) frame, i, 7, 7, 7));
        return values;
    }
}
