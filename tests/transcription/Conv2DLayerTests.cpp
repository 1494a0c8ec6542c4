/*
 * Gives convolution layers a kernel that is zero except for one weight of 1, so that an output is
 * either the bias alone or one input value plus the bias. expectedOutput works out from the
 * layer's shape alone which input value that is, and expectSingleWeightResponses compares it with
 * what the layer returns, call after call and again after a reset. The layer keeps earlier frames
 * between forward calls, so resetState has to come before a new sequence. Two further tests cover
 * incomplete or oversized weight documents and the activation functions.
 */
#include "tests/transcription/CnnTestDocuments.h"
#include "transcription/ContourModel.h"
#include "transcription/NoteModel.h"
#include "transcription/OnsetInputModel.h"
#include "transcription/OnsetOutputModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    using cnntest::LayerShape;
    using cnntest::WeightPosition;

    // Distinct for every frame, feature and channel, and exact in single precision (as is the
    // value plus the bias below), so that a single weight of 1 must reproduce it exactly.
    float inputValue (int frame, int feature, int channel)
    {
        // Frame 2, feature 3, channel 5 gives 1 + 200000 + 120 + 5 = 200126. The factor 40 leaves
        // room for the 33 channels of the onset output layer. The leading 1 keeps even the first
        // value apart from the zero that padding yields.
        return (float) (1 + frame * 100000 + feature * 40 + channel);
    }

    // Not zero, so a layer that leaves out the bias fails, and a power of two, so adding it loses
    // no bits at the sizes inputValue reaches.
    constexpr float testBias = 0.25f;

    template <typename Layer>
    typename Layer::InputFrame makeInput (const LayerShape& shape, int frame)
    {
        // The channels of one feature lie next to each other; the outputs are read back below in
        // the same order.
        typename Layer::InputFrame input;
        for (int f = 0; f < shape.featuresIn; ++f)
            for (int c = 0; c < shape.channelsIn; ++c)
                input (f * shape.channelsIn + c) = inputValue (frame, f, c);
        return input;
    }

    // What out_t must be with one weight of 1 at `one`: the input value that the weight's tap
    // reaches back to (Kt − 1 − k frames), at the feature its position reads through the padding
    // and the stride, for the weight's output channel; zero from frames before the first call
    // and from features outside the frame.
    float expectedOutput (const LayerShape& shape, const WeightPosition& one, int call, int featureOut, int channelOut)
    {
        // The weights into the other output channels are all zero, which leaves them the bias.
        if (channelOut != one.channelOut)
            return testBias;

        // With 3 taps, call 5 and tap 0 this is 5 − 2 + 0 = 3, the oldest frame in reach; tap 2
        // gives 5, the current frame.
        const auto sourceFrame = call - (shape.kernelSizeTime - 1) + one.tap;
        // With stride 3, left padding 2 and position 3, output feature 40 reads 120 − 2 + 3 = 121.
        const auto sourceFeature = featureOut * shape.stride - shape.paddingLeft + one.position;
        if (sourceFrame < 0 || sourceFeature < 0 || sourceFeature >= shape.featuresIn)
            return testBias;

        return inputValue (sourceFrame, sourceFeature, one.channelIn) + testBias;
    }

    // One layer object serves all the weights in turn, so setWeights has to replace the previous
    // weight: a leftover 1 would add a second input value to the sum. A failed ASSERT leaves only
    // this function, so the test still goes on to its next layer.
    template <typename Layer>
    void expectSingleWeightResponses (const LayerShape& shape, std::initializer_list<WeightPosition> ones)
    {
        auto layer = std::make_unique<Layer>();
        const auto& dimensions = layer->getDimensions();
        // The loops below index the layer's vectors by the extents in shape, so a mismatch must
        // end the check before they run.
        ASSERT_EQ (dimensions.featuresIn, shape.featuresIn);
        ASSERT_EQ (dimensions.channelsIn, shape.channelsIn);
        ASSERT_EQ (dimensions.featuresOut, shape.featuresOut);
        ASSERT_EQ (dimensions.channelsOut, shape.channelsOut);
        ASSERT_EQ (dimensions.kernelSizeTime, shape.kernelSizeTime);
        ASSERT_EQ (dimensions.kernelSizeFeature, shape.kernelSizeFeature);
        ASSERT_EQ (dimensions.stride, shape.stride);

        for (const auto& one : ones)
        {
            SCOPED_TRACE ("tap " + std::to_string (one.tap) + ", position " + std::to_string (one.position) + ", channel in "
                          + std::to_string (one.channelIn) + ", channel out " + std::to_string (one.channelOut));

            // The 0 paired with the weight is the layer index that makeLayer is also given.
            const auto layerObject = cnntest::makeLayer (shape, 0, cnntest::singleWeights ({ { 0, one } }),
                                                         [] (int, int) { return (double) testBias; });
            // Going through text hands the layer a freshly parsed plain json value. Both 1 and
            // 0.25 survive this exactly, so the outputs can be compared without a tolerance.
            layer->setWeights (nlohmann::json::parse (layerObject["weights"].dump()));

            // Two runs: the second, after a reset, must not see anything of the first.
            for (int run = 0; run < 2; ++run)
            {
                // Needed before the first run too, because the previous weight's calls have left
                // their frames in the layer.
                layer->resetState();
                // With 3 taps these are calls 0 to 4: tap 0 reaches back to frame −2 at first, to
                // frame 0 at call 2 and to frame 2 at call 4, so both an empty and a full history
                // are checked.
                for (int call = 0; call < shape.kernelSizeTime + 2; ++call)
                {
                    layer->forward (makeInput<Layer> (shape, call));
                    const auto& output = layer->getOutput();

                    // Counts the mismatches of one call but reports just the first, as a wrong
                    // padding or stride would spoil a large part of the outputs at once.
                    int wrong = 0;
                    for (int f = 0; f < shape.featuresOut; ++f)
                    {
                        for (int o = 0; o < shape.channelsOut; ++o)
                        {
                            const auto expected = expectedOutput (shape, one, call, f, o);
                            const auto actual = output (f * shape.channelsOut + o);
                            if (actual != expected && wrong++ == 0)
                                ADD_FAILURE() << "run " << run << ", call " << call << ", output feature " << f << ", channel " << o
                                              << ": " << actual << " instead of " << expected;
                        }
                    }
                    ASSERT_EQ (wrong, 0);
                }
            }
        }
    }
}

TEST (Conv2DLayer, forwardPlacesASingleWeightByItsTapPositionPaddingAndStride)
{
    {
        SCOPED_TRACE ("contour layer 0");
        // The numbers are tap, position, input channel and output channel. The first two entries
        // are opposite corners of the kernel; the others mix low and high indices so that swapped
        // axes show up.
        expectSingleWeightResponses<ContourModel::Convolution0> (cnntest::contourLayers[0],
                                                                 { { 0, 0, 0, 0 }, { 2, 38, 7, 7 }, { 1, 19, 3, 5 }, { 0, 38, 2, 1 }, { 2, 0, 6, 3 } });
    }
    {
        SCOPED_TRACE ("contour layer 1");
        expectSingleWeightResponses<ContourModel::Convolution1> (cnntest::contourLayers[1],
                                                                 { { 0, 0, 0, 0 }, { 4, 4, 7, 0 }, { 2, 2, 3, 0 } });
    }
    {
        SCOPED_TRACE ("note layer 0");
        // Here the high tap goes with the low position and the other way round, which tells the
        // two axes apart although both have 7 entries.
        expectSingleWeightResponses<NoteModel::Convolution0> (cnntest::noteLayers[0],
                                                              { { 6, 0, 0, 31 }, { 0, 6, 0, 0 }, { 3, 3, 0, 17 }, { 5, 1, 0, 8 } });
    }
    {
        SCOPED_TRACE ("note layer 1");
        expectSingleWeightResponses<NoteModel::Convolution1> (cnntest::noteLayers[1],
                                                              { { 0, 0, 31, 0 }, { 6, 2, 0, 0 }, { 3, 1, 16, 0 } });
    }
    {
        SCOPED_TRACE ("onset input layer 0");
        expectSingleWeightResponses<OnsetInputModel::Convolution0> (cnntest::onsetInputLayers[0],
                                                                    { { 0, 0, 0, 0 }, { 4, 4, 7, 31 }, { 2, 2, 5, 12 }, { 1, 3, 1, 30 } });
    }
    {
        SCOPED_TRACE ("onset output layer 0");
        // Input channel 32 is the last of the 33 this layer takes.
        expectSingleWeightResponses<OnsetOutputModel::Convolution0> (cnntest::onsetOutputLayers[0],
                                                                     { { 0, 0, 0, 0 }, { 2, 2, 32, 0 }, { 1, 1, 17, 0 } });
    }
}

TEST (Conv2DLayer, setWeightsLeavesWhatTheDocumentLacksAtZeroAndRejectsIndicesBeyondTheExtents)
{
    auto layer = std::make_unique<OnsetOutputModel::Convolution0>();

    // Tap 0, position 0, input channels 0 and 1 only: weight 2 on channel 1, the rest zero.
    layer->setWeights (nlohmann::json::parse (R"([[[[[0.0], [2.0]]]], [0.5]])"));
    // With all inputs equal to 1, an output is the sum of the weights that fall inside the frame,
    // plus the bias.
    OnsetOutputModel::Convolution0::InputFrame ones;
    ones.setConstant (1.0f);
    // Tap 0 reads the oldest of three frames, so the ones reach it only at the third call.
    for (int call = 0; call < 3; ++call)
        layer->forward (ones);

    // Position 0 reads feature f − 1, so output feature 0 falls on the padding.
    EXPECT_EQ (layer->getOutput() (0), 0.5f);
    // 0 × 1 + 2 × 1 + 0.5, with nothing from the weights that the document leaves out.
    EXPECT_EQ (layer->getOutput() (1), 2.5f);
    EXPECT_EQ (layer->getOutput() (87), 2.5f);

    // Turns the outcome into text, so that a document accepted by mistake shows up as "no failure"
    // in the comparison.
    const auto failureOf = [&layer] (const char* weights) -> std::string {
        try
        {
            layer->setWeights (nlohmann::json::parse (weights));
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "no failure";
    };
    // The second number in the innermost list is output channel 1, but the layer has one output
    // channel.
    EXPECT_EQ (failureOf (R"([[[[[0.0, 1.0]]]], [0.5]])"), "kernel index [0][0][0][1] lies beyond the model's extents 1 at that level");
    // A fourth tap is refused even though it holds no numbers; the message gives 0 for the levels
    // below it.
    EXPECT_EQ (failureOf (R"([[[], [], [], []], [0.5]])"), "kernel index [3][0][0][0] lies beyond the model's extents 3 at that level");
    // A kernel without entries passes, whereas the bias must be complete.
    EXPECT_EQ (failureOf (R"([[], []])"), "the bias holds 0 numbers, expected 1");
}

TEST (Activations, reluKeepsZeroAndPositivesAndSigmoidIsTheLogisticFunction)
{
    const float inputs[] = { -100.0f, -10.0f, -1.0f, -1.0e-30f, 0.0f, 0.5f, 1.0f, 100.0f };

    ReluActivation<8> relu;
    SigmoidActivation<8> sigmoid;
    relu.forward (Eigen::Map<const Eigen::Matrix<float, 8, 1>> (inputs));
    sigmoid.forward (Eigen::Map<const Eigen::Matrix<float, 8, 1>> (inputs));

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (inputs[i]);
        // The input −1.0e-30 has to become exactly zero as well, so a threshold slightly below
        // zero would fail.
        EXPECT_EQ (relu.getOutput() (i), inputs[i] < 0.0f ? 0.0f : inputs[i]);
        const auto logistic = 1.0 / (1.0 + std::exp (-(double) inputs[i]));
        // The relative part governs ordinary values: at −10 the result is about 4.5e-5 and may be
        // off by about 4.5e-11. At −100 it is about 4e-44, and the absolute part lets it come out
        // as zero.
        EXPECT_NEAR (sigmoid.getOutput() (i), logistic, 1.0e-6 * logistic + 1.0e-30);
    }
    EXPECT_EQ (sigmoid.getOutput() (4), 0.5f);
}
