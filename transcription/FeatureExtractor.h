#pragma once

#include <onnxruntime_c_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/** Runs the feature model through ONNX Runtime: mono samples at 22050 Hz in, one harmonic
    spectrum of 264 bins × 8 harmonics (harmonic running fastest) per 256 samples out.

    The session is built once, at construction, from model bytes held in memory; the runtime
    uses those bytes in place, so they must outlive the extractor (the embedded model does). It
    runs on one thread, the caller's: one inter-op and one intra-op thread. extract hands the
    caller's samples to the runtime without a copy and returns the output tensor in place.

    Everything goes through the runtime's C API, version 14. A failed call, in the constructor or
    in extract, throws std::runtime_error with the runtime's message; the caller decides what a
    failed transcription means. One thread at a time, the job that owns the transcription engine.
*/
class FeatureExtractor
{
public:
    /** The embedded feature model (ModelResources::featuresModelOrt). */
    FeatureExtractor();

    /** Any model with input "input_1" [1, n, 1] and output "harmonic_stacking"
        [1, frames, 264, 8], in ONNX Runtime's format (or plain ONNX). The bytes must stay valid
        and unchanged for as long as the extractor lives. */
    explicit FeatureExtractor (std::string_view ortModelBytes);

    ~FeatureExtractor();

    FeatureExtractor (const FeatureExtractor&) = delete;
    FeatureExtractor& operator= (const FeatureExtractor&) = delete;

    static constexpr int numBins = 264;
    static constexpr int numHarmonics = 8;
    static constexpr int valuesPerFrame = numBins * numHarmonics;

    /** Runs the model on n samples and stores the number of frames in *frameCount. Returns
        *frameCount × valuesPerFrame floats, frame after frame, valid until the next call or the
        extractor's destruction. The samples are only read, and only during the call. n == 0
        runs nothing: no frames and a null result. Throws std::runtime_error when the run fails
        or the output does not have the feature layout. */
    const float* extract (const float* audio, size_t n, int64_t* frameCount);

private:
    void check (OrtStatus* status, const char* call) const;
    void release() noexcept;

    const OrtApi& api;

    OrtValue* inputValues = nullptr;
    OrtValue* outputValues = nullptr;
    std::array<int64_t, 3> inputShape { 1, 0, 1 };

    static constexpr const char* inputName = "input_1";
    static constexpr const char* outputName = "harmonic_stacking";

    OrtMemoryInfo* memoryInfo = nullptr;
    OrtSessionOptions* sessionOptions = nullptr;
    OrtEnv* env = nullptr;
    OrtSession* session = nullptr;
    OrtRunOptions* runOptions = nullptr;
};
