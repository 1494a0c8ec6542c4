/*
 * Checks how the CNN model classes load JSON documents and compute from them. The helpers turn
 * layer shapes and a seed into a document through cnntest, load its text into a model, feed frames
 * one by one with forward and compare getOutput with a slow double-precision evaluation or with a
 * second model. The other tests damage or respell a generated document and check the load status,
 * the message, the text printed in debug or the parameters left behind. Models carry state between
 * forward calls, so frames must go in sequence.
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
    using Json = nlohmann::ordered_json;
    using Frames = std::vector<std::vector<double>>;

    // With this list a type such as "custom_conv" is reported as a mismatch instead of having its
    // weights skipped.
    const std::vector<std::string> noCustomTypes;

    // The layer formula evaluated directly over a whole sequence, in double precision:
    // out_t[f][o] = bias[o] + Σ k, m, c of W[k][m][c][o] · x_{t − (Kt − 1) + k}[f·s − padLeft + m][c].
    Frames referenceConvolution (const LayerShape& shape, int layerIndex, const cnntest::KernelValues& kernel,
                                 const cnntest::BiasValues& bias, const Frames& inputs)
    {
        Frames outputs;
        for (int t = 0; t < (int) inputs.size(); ++t)
        {
            std::vector<double> out ((size_t) (shape.featuresOut * shape.channelsOut));
            for (int f = 0; f < shape.featuresOut; ++f)
            {
                for (int o = 0; o < shape.channelsOut; ++o)
                {
                    double sum = bias (layerIndex, o);
                    for (int k = 0; k < shape.kernelSizeTime; ++k)
                    {
                        // The last tap falls on frame t itself and tap 0 on the oldest frame, so
                        // no future frame is read. With 3 taps and t = 1 the frames are -1, 0 and
                        // 1.
                        const auto frame = t - (shape.kernelSizeTime - 1) + k;
                        // Frames before the start count as zeros, which is also how a freshly
                        // created model is expected to behave on its first calls.
                        if (frame < 0)
                            continue;
                        for (int m = 0; m < shape.kernelSizeFeature; ++m)
                        {
                            // With stride 3, left padding 1 and 5 positions, f = 0 covers features
                            // -1 to 3 and f = 87 covers 260 to 264. Skipping whatever lies outside
                            // 0 to 263 equals padding with zeros.
                            const auto feature = f * shape.stride - shape.paddingLeft + m;
                            if (feature < 0 || feature >= shape.featuresIn)
                                continue;
                            // Frames are flat with the channel running fastest: feature 2, channel
                            // 3 of 8 is element 19. The output is stored the same way, so it can
                            // serve directly as the next layer's input.
                            for (int c = 0; c < shape.channelsIn; ++c)
                                sum += kernel (layerIndex, k, m, c, o) * inputs[(size_t) frame][(size_t) (feature * shape.channelsIn + c)];
                        }
                    }
                    out[(size_t) (f * shape.channelsOut + o)] = sum;
                }
            }
            outputs.push_back (std::move (out));
        }
        return outputs;
    }

    // Runs each layer over the entire sequence before the next one starts, replacing the frames
    // with the layer's output. The layer index is handed on to kernel and bias, so these must be
    // the same functions that filled the document.
    Frames referenceModel (const std::vector<LayerShape>& layers, const cnntest::KernelValues& kernel,
                           const cnntest::BiasValues& bias, Frames frames)
    {
        for (size_t i = 0; i < layers.size(); ++i)
        {
            frames = referenceConvolution (layers[i], (int) i, kernel, bias, frames);
            // The activation is a const char*, so it is wrapped in a std::string to compare
            // characters and not addresses. Any name other than "relu" is evaluated as a sigmoid.
            const bool relu = std::string (layers[i].activation) == "relu";
            for (auto& frame : frames)
                for (auto& value : frame)
                    value = relu ? std::max (value, 0.0) : 1.0 / (1.0 + std::exp (-value));
        }
        return frames;
    }

    Frames makeInputs (const LayerShape& first, int numFrames, std::uint64_t seed)
    {
        Frames frames;
        for (int t = 0; t < numFrames; ++t)
        {
            std::vector<double> frame ((size_t) (first.featuresIn * first.channelsIn));
            // The hash lies in [-1, 1), which maps to values between 0 and 1. Rounding to float
            // here gives the reference exactly the number that toInputFrame later hands to the
            // model; otherwise the two would start from slightly different inputs.
            for (size_t i = 0; i < frame.size(); ++i)
                frame[i] = (double) (float) (0.5 + 0.5 * cnntest::hashedValue (seed, (std::uint64_t) t, i, 1, 2, 3));
            frames.push_back (std::move (frame));
        }
        return frames;
    }

    // Copies by linear index, so it relies on the model's frame using the same channel-fastest
    // layout as the reference. The vector must hold at least frame.size() values, because the
    // index is not checked.
    template <typename Model>
    typename Model::InputFrame toInputFrame (const std::vector<double>& values)
    {
        typename Model::InputFrame frame;
        for (int i = 0; i < frame.size(); ++i)
            frame (i) = (float) values[(size_t) i];
        return frame;
    }

    // Document and reference draw on the same kernel and bias functions, so a difference may come
    // from the loader as well as from forward. A failing ASSERT leaves only this helper, not the
    // calling test, so models checked after it still get their turn.
    template <typename Model>
    void expectModelMatchesReference (const std::vector<LayerShape>& layers, std::uint64_t seed)
    {
        const auto kernel = cnntest::randomKernels (seed, layers);
        const auto bias = cnntest::randomBiases (seed);
        const auto text = cnntest::toText (cnntest::makeDocument (layers, kernel, bias));

        auto model = std::make_unique<Model>();
        const auto result = model->loadDocumentText (text, false, noCustomTypes);
        ASSERT_EQ (result.status, CnnLoadStatus::loaded) << result.message;
        EXPECT_TRUE (result.message.isEmpty());

        // Nine frames outlast the longest kernel in the shapes, 7 taps, so every tap is reached by
        // real data. The offset of 5 keeps the inputs apart from the kernel values (seed) and the
        // bias values (seed + 1).
        const auto inputs = makeInputs (layers.front(), 9, seed + 5);
        const auto expected = referenceModel (layers, kernel, bias, inputs);

        for (size_t t = 0; t < inputs.size(); ++t)
        {
            // One call advances the model by one frame, so the loop must neither skip nor repeat a
            // frame if it is to stay in step with expected[t].
            model->forward (toInputFrame<Model> (inputs[t]));
            const auto& output = model->getOutput();
            ASSERT_EQ ((size_t) output.size(), expected[t].size());

            int wrong = 0;
            for (int i = 0; i < output.size(); ++i)
            {
                const auto want = expected[t][(size_t) i];
                // The tolerance is absolute near zero and relative for large values: 2e-5 for an
                // expected 0, 8e-5 for an expected 3. The counter is reached only on a mismatch,
                // and only the first one in a frame is printed.
                if (std::abs (output (i) - want) > 2.0e-5 * (1.0 + std::abs (want)) && wrong++ == 0)
                    ADD_FAILURE() << "frame " << t << ", value " << i << ": " << output (i) << " instead of " << want;
            }
            // Stops at the first bad frame, since later frames may be wrong merely as a
            // consequence.
            ASSERT_EQ (wrong, 0);
        }
    }

    /** Loads two documents into two models, which must both load and then compute the same. */
    template <typename Model>
    void expectSameModel (const std::string& text, const std::string& equivalentText, const std::vector<LayerShape>& layers)
    {
        auto model = std::make_unique<Model>();
        auto equivalent = std::make_unique<Model>();
        const auto result = model->loadDocumentText (text, false, noCustomTypes);
        ASSERT_EQ (result.status, CnnLoadStatus::loaded) << result.message;
        ASSERT_EQ (equivalent->loadDocumentText (equivalentText, false, noCustomTypes).status, CnnLoadStatus::loaded);

        const auto inputs = makeInputs (layers.front(), 8, 99);
        for (const auto& input : inputs)
        {
            model->forward (toInputFrame<Model> (input));
            equivalent->forward (toInputFrame<Model> (input));
            // Exact equality is intended: equivalent spellings must give identical parameters, and
            // the same arithmetic on them leaves no room for a tolerance.
            ASSERT_EQ (model->getOutput(), equivalent->getOutput());
        }
    }

    // Depends only on shapes and seed, so a failing case can be reproduced. Kernel and bias take
    // the same seed because randomBiases shifts it itself.
    Json randomDocument (const std::vector<LayerShape>& layers, std::uint64_t seed)
    {
        return cnntest::makeDocument (layers, cnntest::randomKernels (seed, layers), cnntest::randomBiases (seed));
    }

    // GoogleTest allows one stdout capture at a time, so the action must not capture stdout
    // itself. It should not throw either, or the capture would stay open.
    std::string captureStdout (const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
}

// The trace names the model in any failure reported from inside the shared template, where the
// line alone would not tell the models apart.
TEST (CnnModel, forwardOfEachModelMatchesADirectEvaluationOfItsLayers)
{
    {
        SCOPED_TRACE ("ContourModel");
        expectModelMatchesReference<ContourModel> (cnntest::contourLayers, 1);
    }
    {
        SCOPED_TRACE ("NoteModel");
        expectModelMatchesReference<NoteModel> (cnntest::noteLayers, 2);
    }
    {
        SCOPED_TRACE ("OnsetInputModel");
        expectModelMatchesReference<OnsetInputModel> (cnntest::onsetInputLayers, 3);
    }
    {
        SCOPED_TRACE ("OnsetOutputModel");
        expectModelMatchesReference<OnsetOutputModel> (cnntest::onsetOutputLayers, 4);
    }
}

// Covers documents that are malformed in themselves, for which the status is rejected; well-formed
// documents with the wrong dimensions or types are expected to give mismatched instead.
TEST (CnnModel, loadDocumentRejectsADocumentItCannotReadWithAClearMessage)
{
    struct Case
    {
        const char* what;
        // Applied to the parsed document, before it is turned into text.
        std::function<void (Json&)> changeDocument;
        // Applied to the finished text, for damage that a JSON value cannot express, such as
        // truncation or a leading comment.
        std::function<void (std::string&)> changeText;
        // Only the beginning of the expected message, so that a parser exception can be matched
        // without its position and details.
        const char* message;
    };

    const auto noChange = [] (Json&) {};
    const auto noTextChange = [] (std::string&) {};

    // The indices follow the contour shapes. Layer 0 has a 3 × 39 × 8 × 8 kernel, so [2][38][7][7]
    // is its very last weight, and erasing bias 7 leaves 7 of 8. Layer 1 has 5 taps and one output
    // channel, so an appended tap gets index 5 and an appended channel index 1, each just beyond
    // its extent.
    const Case cases[] = {
        { "missing strides", [] (Json& d) { d["layers"][1].erase ("strides"); }, noTextChange,
          "document layer 1: missing key \"strides\"" },
        { "missing weights", [] (Json& d) { d["layers"][0].erase ("weights"); }, noTextChange,
          "document layer 0: missing key \"weights\"" },
        { "missing type", [] (Json& d) { d["layers"][0].erase ("type"); }, noTextChange,
          "document layer 0: missing key \"type\"" },
        { "missing shape", [] (Json& d) { d["layers"][1].erase ("shape"); }, noTextChange,
          "document layer 1: missing key \"shape\"" },
        { "missing in_shape", [] (Json& d) { d.erase ("in_shape"); }, noTextChange,
          "document: missing key \"in_shape\"" },
        { "short bias", [] (Json& d) { d["layers"][0]["weights"][1].erase (7); }, noTextChange,
          "document layer 0: the bias holds 7 numbers, expected 8" },
        { "empty bias", [] (Json& d) { d["layers"][1]["weights"][1] = Json::array(); }, noTextChange,
          "document layer 1: the bias holds 0 numbers, expected 1" },
        { "text weight", [] (Json& d) { d["layers"][0]["weights"][0][2][38][7][7] = "0.5"; }, noTextChange,
          "document layer 0: [json.exception.type_error.302] type must be number, but is string" },
        { "extra tap", [] (Json& d) { d["layers"][1]["weights"][0].push_back (d["layers"][1]["weights"][0][0]); }, noTextChange,
          "document layer 1: kernel index [5][0][0][0] lies beyond the model's extents 5" },
        { "extra output channel", [] (Json& d) { d["layers"][1]["weights"][0][4][4][7].push_back (0.0); }, noTextChange,
          "document layer 1: kernel index [4][4][7][1] lies beyond the model's extents 1" },
        { "null kernel size", [] (Json& d) { d["layers"][0]["kernel_size_time"] = nullptr; }, noTextChange,
          "document layer 0: \"kernel_size_time\" must be a number, but is null" },
        { "padding not text", [] (Json& d) { d["layers"][1]["padding"] = 1; }, noTextChange,
          "document layer 1: \"padding\" must be a string, but is number" },
        { "layer not an object", [] (Json& d) { d["layers"][1] = 3; }, noTextChange,
          "document layer 1: is not an object" },
        { "layers not an array", [] (Json& d) { d["layers"] = Json::object(); }, noTextChange,
          "document: \"in_shape\" and \"layers\" must be arrays" },
        { "truncated", noChange, [] (std::string& t) { t.resize (t.size() / 2); },
          "document: [json.exception.parse_error.101]" },
        { "trailing text", noChange, [] (std::string& t) { t += "{}"; },
          "document: [json.exception.parse_error.101]" },
        { "comment", noChange, [] (std::string& t) { t = "// trained\r\n" + t; },
          "document: [json.exception.parse_error.101]" },
        { "not an object", noChange, [] (std::string& t) { t = "[1, 2]"; },
          "document: must be a JSON object, but is array" },
    };

    const auto good = randomDocument (cnntest::contourLayers, 7);
    // One model serves all cases, so each load also has to cope with whatever the failed load
    // before it left behind.
    auto model = std::make_unique<ContourModel>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case changes a fresh copy, so the changes do not add up.
        auto document = good;
        c.changeDocument (document);
        auto text = cnntest::toText (document);
        c.changeText (text);

        CnnLoadResult result;
        // Parser and type errors must arrive as a result, not as an exception.
        EXPECT_NO_THROW (result = model->loadDocumentText (text, false, noCustomTypes));
        EXPECT_EQ (result.status, CnnLoadStatus::rejected);
        EXPECT_TRUE (result.message.startsWith (c.message)) << result.message;
    }
}

// Here the message is compared in full, since it consists of the loader's own words. Sizes in it
// are products of features and channels.
TEST (CnnModel, loadDocumentReportsWhereADocumentDoesNotFitTheModel)
{
    struct Case
    {
        const char* what;
        std::function<void (Json&)> change;
        const char* printed;   // the diagnostic line in debug
        const char* message;
    };

    // Each case changes one property of the contour document. Setting in_shape[3] to 1 gives 264 ·
    // 1 = 264 instead of 264 · 8 = 2112, and setting layer 0's shape[3] to 4 gives 264 · 4 = 1056.
    // Erasing layer 1 leaves the second convolution without a document layer.
    const Case cases[] = {
        { "input size", [] (Json& d) { d["in_shape"][3] = 1; }, "Incorrect input size!",
          "document: Incorrect input size! (\"in_shape\" gives 264, the model takes 2112)" },
        { "stride", [] (Json& d) { d["layers"][0]["strides"] = 3; }, "Wrong stride! Expected: 1",
          "document layer 0: Wrong stride! Expected: 1 (the document gives 3)" },
        { "kernel size feature", [] (Json& d) { d["layers"][1]["kernel_size_feature"] = 7; }, "Wrong kernel size feature! Expected: 5",
          "document layer 1: Wrong kernel size feature! Expected: 5 (the document gives 7)" },
        { "kernel size time", [] (Json& d) { d["layers"][0]["kernel_size_time"] = 4; }, "Wrong kernel size time! Expected: 3",
          "document layer 0: Wrong kernel size time! Expected: 3 (the document gives 4)" },
        { "dilation", [] (Json& d) { d["layers"][1]["dilation"] = 2; }, "Wrong dilation_rate! Expected: 1",
          "document layer 1: Wrong dilation_rate! Expected: 1 (the document gives 2)" },
        { "layer type", [] (Json& d) { d["layers"][0]["type"] = "dense"; }, "Wrong layer type! Expected: Conv2D",
          "document layer 0: Wrong layer type! Expected: Conv2D (the document gives \"dense\")" },
        { "layer size", [] (Json& d) { d["layers"][0]["shape"][3] = 4; }, "Wrong layer size! Expected: 2112",
          "document layer 0: Wrong layer size! Expected: 2112 (the document gives 1056)" },
        { "too few layers", [] (Json& d) { d["layers"].erase (1); }, "Too many layers!",
          "document: Too many layers! (no document layer left for a convolution)" },
        { "activation name", [] (Json& d) { d["layers"][0]["activation"] = "sigmoid"; }, "Wrong layer type! Expected: relu",
          "document layer 0: Wrong layer type! Expected: relu (the document gives \"sigmoid\")" },
        // Without its activation, layer 0's convolution step moves on and the ReLU step reads layer 1.
        { "activation missing", [] (Json& d) { d["layers"][0].erase ("activation"); }, "Wrong layer size! Expected: 2112",
          "document layer 1: Wrong layer size! Expected: 2112 (the document gives 264)" },
        { "activation empty", [] (Json& d) { d["layers"][1]["activation"] = ""; }, "Too many layers!",
          "document: Too many layers! (no document layer left for the sigmoid activation)" },
    };

    const auto good = randomDocument (cnntest::contourLayers, 8);
    auto model = std::make_unique<ContourModel>();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto document = good;
        c.change (document);
        const auto text = cnntest::toText (document);

        CnnLoadResult result;
        // The result is assigned by reference inside the lambda, because captureStdout returns
        // only the printed text.
        const auto printed = captureStdout ([&] { result = model->loadDocumentText (text, true, noCustomTypes); });
        EXPECT_EQ (result.status, CnnLoadStatus::mismatched);
        EXPECT_EQ (result.message, c.message);
        // The appended line end makes sure that the diagnostic closes its line; dimension lines
        // printed before it are allowed.
        EXPECT_TRUE (printed.find (std::string (c.printed) + "\n") != std::string::npos) << printed;

        // The same failing load without debug must print nothing at all.
        EXPECT_EQ (captureStdout ([&] { model->loadDocumentText (text, false, noCustomTypes); }), "");
    }
}

TEST (CnnModel, loadDocumentPrintsItsDiagnosticsOnlyInDebug)
{
    const auto text = cnntest::toText (randomDocument (cnntest::contourLayers, 9));
    auto model = std::make_unique<ContourModel>();

    // The full text is compared, so its order and indentation count too. The dimensions are 264 ·
    // 8 = 2112 for the input and layer 0, and 264 · 1 = 264 for layer 1.
    EXPECT_EQ (captureStdout ([&] { model->loadDocumentText (text, true, noCustomTypes); }),
               "# dimensions: 2112\n"
               "Layer: conv2d\n"
               "  Dims: 2112\n"
               "  activation: relu\n"
               "Layer: conv2d\n"
               "  Dims: 264\n"
               "  activation: sigmoid\n");
    EXPECT_EQ (captureStdout ([&] { model->loadDocumentText (text, false, noCustomTypes); }), "");
}

// A failed load must not leave a mixture of old and new parameters. The model has a single ReLU
// layer, so zero weights and biases give an output of exactly 0, where a sigmoid would give 0.5.
TEST (CnnModel, loadDocumentLeavesEveryParameterZeroWhenADocumentFails)
{
    auto model = std::make_unique<OnsetInputModel>();
    OnsetInputModel::InputFrame ones;
    ones.setConstant (1.0f);

    const auto good = randomDocument (cnntest::onsetInputLayers, 10);
    auto unreadable = good;
    unreadable["layers"][0]["weights"][0][4][4][7][31] = "x";   // the very last element: everything before it was read
    auto unfitting = good;
    // The layer expects stride 3, so this document can be read but does not fit.
    unfitting["layers"][0]["strides"] = 1;

    for (const auto* bad : { &unreadable, &unfitting })
    {
        // Loading the good document in each round gives the second bad one nonzero parameters to
        // clear as well.
        ASSERT_TRUE (model->loadDocumentText (cnntest::toText (good), false, noCustomTypes).isLoaded());
        model->resetState();
        // The kernel has 5 taps, so by the fifth call every tap is applied to a frame of ones.
        for (int call = 0; call < 5; ++call)
            model->forward (ones);
        // Shows that the good parameters have a visible effect; without this the zeros checked
        // below would prove nothing.
        ASSERT_GT (model->getOutput().maxCoeff(), 0.0f);

        EXPECT_FALSE (model->loadDocumentText (cnntest::toText (*bad), false, noCustomTypes).isLoaded());
        model->resetState();
        for (int call = 0; call < 5; ++call)
            model->forward (ones);
        EXPECT_EQ (model->getOutput().maxCoeff(), 0.0f);
        EXPECT_EQ (model->getOutput().minCoeff(), 0.0f);
    }
}

TEST (CnnModel, loadDocumentAcceptsTheDocumentsOtherSpellingsOfTheSameParameters)
{
    {
        SCOPED_TRACE ("kernel sizes and strides given as arrays read as their last element");
        const auto canonical = randomDocument (cnntest::noteLayers, 11);
        auto arrays = canonical;
        // Reading the first element would give stride 1, which does not fit the layer's stride of
        // 3.
        arrays["layers"][0]["strides"] = Json::array ({ 1, 3 });
        arrays["layers"][0]["kernel_size_time"] = Json::array ({ 7, 7 });
        arrays["layers"][1]["kernel_size_feature"] = Json::array ({ 3 });
        expectSameModel<NoteModel> (cnntest::toText (arrays), cnntest::toText (canonical), cnntest::noteLayers);
    }
    {
        SCOPED_TRACE ("activations as document layers of their own");
        const auto canonical = randomDocument (cnntest::contourLayers, 12);
        // The copy keeps in_shape, and only the layer list is rebuilt. Two layers with activations
        // become four: convolution, relu, convolution, sigmoid.
        Json split = canonical;
        split["layers"] = Json::array();
        for (const auto& layer : canonical["layers"])
        {
            auto convolution = layer;
            convolution.erase ("activation");
            split["layers"].push_back (convolution);
            // The activation entry repeats the convolution's shape, because the loader checks the
            // layer size at the activation step too.
            split["layers"].push_back (Json { { "type", "activation" }, { "activation", layer["activation"] }, { "shape", layer["shape"] } });
        }
        expectSameModel<ContourModel> (cnntest::toText (split), cnntest::toText (canonical), cnntest::contourLayers);
    }
    {
        SCOPED_TRACE ("another layout and key order; layers beyond the model's are ignored");
        const auto canonical = randomDocument (cnntest::onsetOutputLayers, 13);
        Json reordered;
        reordered["layers"] = Json::array();
        for (const auto& layer : canonical["layers"])
        {
            Json backwards;
            // The ordered JSON type keeps insertion order, so walking backwards really reverses
            // the keys in the text: weights come first and type last.
            for (auto item = layer.crbegin(); item != layer.crend(); ++item)
                backwards[item.key()] = item.value();
            reordered["layers"].push_back (backwards);
        }
        // The model has one layer, so this second copy is surplus and must not cause an error.
        reordered["layers"].push_back (canonical["layers"][0]);
        // Added after the layers, so the loader cannot count on meeting in_shape first.
        reordered["in_shape"] = canonical["in_shape"];
        // dump() without an indent writes everything on one line, in contrast to the indented text
        // with CR LF from toText.
        expectSameModel<OnsetOutputModel> (reordered.dump(), cnntest::toText (canonical), cnntest::onsetOutputLayers);
    }
    {
        SCOPED_TRACE ("integers and booleans as weights; a kernel short of taps leaves them zero");
        auto numbers = cnntest::makeDocument (cnntest::onsetOutputLayers, cnntest::zeroKernels(), cnntest::zeroBiases());
        // Both documents start from all zeros. The nonzero weights go to taps 0 and 1 only, so the
        // tap 2 erased from one of them held nothing but zeros, and the two remain equivalent.
        auto spelled = numbers;
        numbers["layers"][0]["weights"][0][0][2][5][0] = 2.0;
        numbers["layers"][0]["weights"][0][1][1][0][0] = 1.0;
        numbers["layers"][0]["weights"][1][0] = -1.0;
        spelled["layers"][0]["weights"][0].erase (2);
        spelled["layers"][0]["weights"][0][0][2][5][0] = 2;
        spelled["layers"][0]["weights"][0][1][1][0][0] = true;
        spelled["layers"][0]["weights"][1][0] = -1;
        expectSameModel<OnsetOutputModel> (cnntest::toText (spelled), cnntest::toText (numbers), cnntest::onsetOutputLayers);
    }
}

TEST (CnnModel, loadDocumentSkipsTheWeightsOfCustomLayerTypes)
{
    auto document = randomDocument (cnntest::onsetOutputLayers, 14);
    auto& layer = document["layers"][0];
    layer["type"] = "custom_conv";
    layer.erase ("activation");
    // The argument is built before push_back runs, so reading the shape through the reference is
    // fine here. The append may move the array's elements, so the reference must not be used
    // afterwards.
    document["layers"].push_back (Json { { "type", "activation" }, { "activation", "sigmoid" }, { "shape", layer["shape"] } });
    const auto text = cnntest::toText (document);

    auto model = std::make_unique<OnsetOutputModel>();
    CnnLoadResult result;
    // Naming the type as custom makes the load succeed although the layer is not a conv2d.
    const auto printed = captureStdout ([&] { result = model->loadDocumentText (text, true, { "custom_conv" }); });
    EXPECT_EQ (result.status, CnnLoadStatus::loaded) << result.message;
    EXPECT_NE (printed.find ("Skipping loading weights for custom layer: custom_conv\n"), std::string::npos) << printed;

    OnsetOutputModel::InputFrame ones;
    ones.setConstant (1.0f);
    model->forward (ones);
    // With the weights skipped, kernel and bias stay zero, so each output is sigmoid(0) = 1 / (1 +
    // 1) = 0.5, whatever the input.
    EXPECT_EQ (model->getOutput().minCoeff(), 0.5f);
    EXPECT_EQ (model->getOutput().maxCoeff(), 0.5f);

    // The same text without the custom type fails, which shows that the list alone made the
    // difference.
    EXPECT_EQ (model->loadDocumentText (text, false, noCustomTypes).message,
               "document layer 0: Wrong layer type! Expected: Conv2D (the document gives \"custom_conv\")");
}
