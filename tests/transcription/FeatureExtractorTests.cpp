/*
 * Runs FeatureExtractor on small test models whose output can be computed by hand, and once on the
 * embedded model. The tests pin down what extract promises: a pointer to frameCount ×
 * valuesPerFrame floats, or null and a count of 0 for no samples, or a runtime_error with the
 * count set to 0. They also check that one extractor goes on working after an empty or failed run,
 * and that a model which cannot be loaded fails in the constructor.
 */
#include "transcription/FeatureExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// The models under data/ come from data/make_feature_test_models.py. The framing model puts out,
// for frame f, bin b and harmonic h, twice the sample 256 f + (8 b + h) mod 256, and accepts only
// multiples of 256 samples.

namespace
{
    // A missing file is reported here and gives an empty string, which the extractor's constructor
    // then refuses. ADD_FAILURE is used because FAIL works only in functions that return void.
    std::string readTestModel (const char* name)
    {
        // Binary mode keeps platforms that translate line ends from altering the model's bytes.
        std::ifstream file (std::string (MELVANTA_TRANSCRIPTION_TEST_DATA_DIR) + "/" + name, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        if (bytes.empty())
            ADD_FAILURE() << "test model " << name << " is missing";

        return bytes;
    }

    const std::string& framingModel()
    {
        // Read once, at first use, and shared by the tests through the reference.
        static const std::string bytes = readTestModel ("framing_model.ort");
        return bytes;
    }

    std::vector<float> rampAudio (size_t n, float offset)
    {
        std::vector<float> audio (n);

        // The slow ramp keeps the sine from repeating, so samples taken from the wrong frame give
        // wrong values. The offset sets one run's samples apart from another's.
        for (size_t i = 0; i < n; ++i)
            audio[i] = offset + std::sin (0.01f * (float) i) + 0.001f * (float) i;

        return audio;
    }

    // In frame 2, bin 33 and harmonic 1 have index 265, which wraps to 9, so the value must be
    // twice sample 521. Doubling is exact in floating point, hence the exact comparison. The audio
    // has to hold at least 256 samples for each frame.
    void expectFramedValues (const float* features, int64_t frameCount, const std::vector<float>& audio)
    {
        ASSERT_NE (features, nullptr);

        for (int64_t frame = 0; frame < frameCount; ++frame)
            for (int index = 0; index < FeatureExtractor::valuesPerFrame; ++index)
                ASSERT_EQ (features[frame * FeatureExtractor::valuesPerFrame + index],
                           2.0f * audio[(size_t) (frame * 256 + index % 256)])
                    << "frame " << frame << ", bin " << index / 8 << ", harmonic " << index % 8;
    }

    // Returns an empty string if construction succeeds. Only runtime_error is caught, so an
    // exception of an unrelated type fails the calling test.
    std::string constructionError (const std::string& modelBytes)
    {
        try
        {
            FeatureExtractor extractor (modelBytes);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }

        return {};
    }
}

TEST (FeatureExtractor, extractRunsTheModelOnTheCallersSamplesFrameByFrame)
{
    FeatureExtractor extractor (framingModel());

    // Two runs of different lengths through one session: the second must see its own shape and
    // samples, not the first run's.
    for (const auto& [numFrames, offset] : { std::pair { 3, 0.0f }, std::pair { 1, 5.0f }, std::pair { 40, -2.0f } })
    {
        SCOPED_TRACE (numFrames);
        const auto audio = rampAudio ((size_t) numFrames * 256, offset);
        // Starts at a count that extract cannot return, which shows whether it was written.
        int64_t frameCount = -1;

        const float* features = extractor.extract (audio.data(), audio.size(), &frameCount);

        EXPECT_EQ (frameCount, numFrames);
        expectFramedValues (features, frameCount, audio);
    }
}

TEST (FeatureExtractor, extractGivesNoFramesForNoSamplesAndTheSessionStaysUsable)
{
    FeatureExtractor extractor (framingModel());
    int64_t frameCount = -1;

    // A null pointer is allowed together with a length of 0.
    EXPECT_EQ (extractor.extract (nullptr, 0, &frameCount), nullptr);
    EXPECT_EQ (frameCount, 0);

    const auto audio = rampAudio (512, 1.0f);
    const float* features = extractor.extract (audio.data(), audio.size(), &frameCount);
    EXPECT_EQ (frameCount, 2);
    expectFramedValues (features, frameCount, audio);
}

TEST (FeatureExtractor, extractThrowsTheRuntimesMessageWhenARunFailsAndTheNextRunWorks)
{
    FeatureExtractor extractor (framingModel());
    // 300 is 256 + 44, so the model cannot cut it into whole frames and its Reshape step fails.
    const auto badLength = rampAudio (300, 0.0f);
    int64_t frameCount = -1;

    try
    {
        extractor.extract (badLength.data(), badLength.size(), &frameCount);
        FAIL() << "a length the model cannot frame must fail";
    }
    catch (const std::runtime_error& e)
    {
        const std::string message = e.what();
        // rfind with start position 0 can match only at the very beginning, so this tests for a
        // prefix.
        EXPECT_EQ (message.rfind ("ONNX Runtime Run failed: ", 0), 0u) << message;
        // The name of the failing operator comes from the runtime, which shows that its own text
        // was passed on.
        EXPECT_NE (message.find ("Reshape"), std::string::npos) << message;
    }

    // The count is cleared even though the call threw, so a caller that catches the error does not
    // keep an old one.
    EXPECT_EQ (frameCount, 0);

    const auto audio = rampAudio (256, 0.5f);
    const float* features = extractor.extract (audio.data(), audio.size(), &frameCount);
    EXPECT_EQ (frameCount, 1);
    expectFramedValues (features, frameCount, audio);
}

TEST (FeatureExtractor, extractThrowsWhenTheOutputLacksTheFeatureLayout)
{
    FeatureExtractor extractor (readTestModel ("wrong_layout_model.ort"));
    const auto audio = rampAudio (512, 0.0f);
    int64_t frameCount = -1;

    // The model loads, so the layout of its output is checked by extract and not by the
    // constructor.
    EXPECT_THROW (extractor.extract (audio.data(), audio.size(), &frameCount), std::runtime_error);
    EXPECT_EQ (frameCount, 0);
}

TEST (FeatureExtractor, constructorThrowsTheRuntimesMessageForAModelItCannotLoad)
{
    const std::string& valid = framingModel();
    std::string flipped = valid;
    // Inverts every seventh byte and keeps the length, so the failure cannot come from a short
    // file. Byte 7, the last of the format's identifier, is among them.
    for (size_t i = 0; i < flipped.size(); i += 7)
        flipped[i] = (char) ~flipped[i];

    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "no bytes", {} },
        { "text", "this is not a model" },
        { "the first half of a model", valid.substr (0, valid.size() / 2) },
        { "a model with flipped bytes", flipped },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::string prefix = "ONNX Runtime CreateSessionFromArray failed: ";
        // Stays empty if the constructor accepts the bytes, and the prefix check then fails.
        const std::string message = constructionError (c.bytes);

        EXPECT_EQ (message.rfind (prefix, 0), 0u) << message;
        EXPECT_GT (message.size(), prefix.size()) << "the runtime's own message is missing";
    }
}

TEST (FeatureExtractor, defaultConstructorRunsTheEmbeddedModel)
{
    FeatureExtractor extractor;
    const auto audio = rampAudio (22050, 0.0f);
    int64_t frameCount = -1;

    const float* features = extractor.extract (audio.data(), audio.size(), &frameCount);

    ASSERT_NE (features, nullptr);
    // 22050 / 256 is about 86.1, so 86 and 87 frames pass, whichever way the model rounds at the
    // end.
    EXPECT_NEAR ((double) frameCount, 22050.0 / 256.0, 1.0);

    // The true values are not known here, so the test only asks that they are finite, and it stops
    // at the first that is not.
    for (int64_t i = 0; i < frameCount * FeatureExtractor::valuesPerFrame; ++i)
        ASSERT_TRUE (std::isfinite (features[i])) << "value " << i;
}
