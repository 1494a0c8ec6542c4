#include "transcription/FeatureExtractor.h"

#include "transcription/ModelResources.h"

#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The runtime keeps a few small one-time allocations for the life of the process, some made on a
// thread it starts for itself. It is built without frame pointers, so the leak checker's stacks
// end at its first frame and only the module can tell them apart: leaks of its objects are
// not reported in sanitizer builds (FeatureExtractor::release frees every one it hands out).
extern "C" __attribute__ ((visibility ("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libmelvanta_onnxruntime.so\n";
}
#endif

namespace
{
    const OrtApi& getOrtApi()
    {
        // Version 14 of the C API is the interface this code is written against; newer runtimes
        // keep offering it unchanged.
        if (const OrtApi* api = OrtGetApiBase()->GetApi (14))
            return *api;

        throw std::runtime_error ("ONNX Runtime does not offer version 14 of its C API");
    }
}

FeatureExtractor::FeatureExtractor()
    : FeatureExtractor (ModelResources::featuresModelOrt())
{
}

FeatureExtractor::FeatureExtractor (std::string_view ortModelBytes)
    : api (getOrtApi())
{
    try
    {
        check (api.CreateSessionOptions (&sessionOptions), "CreateSessionOptions");
        check (api.CreateEnv (ORT_LOGGING_LEVEL_WARNING, "", &env), "CreateEnv");
        check (api.CreateRunOptions (&runOptions), "CreateRunOptions");
        check (api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, &memoryInfo), "CreateCpuMemoryInfo");
        check (api.SetInterOpNumThreads (sessionOptions, 1), "SetInterOpNumThreads");
        check (api.SetIntraOpNumThreads (sessionOptions, 1), "SetIntraOpNumThreads");

        // The bytes outlive the session, so the runtime may keep pointing into them instead of
        // copying the model and its weights.
        check (api.AddSessionConfigEntry (sessionOptions, "session.use_ort_model_bytes_directly", "1"),
               "AddSessionConfigEntry");
        check (api.AddSessionConfigEntry (sessionOptions, "session.use_ort_model_bytes_for_initializers", "1"),
               "AddSessionConfigEntry");

        check (api.CreateSessionFromArray (env, ortModelBytes.data(), ortModelBytes.size(), sessionOptions, &session),
               "CreateSessionFromArray");
    }
    catch (...)
    {
        release();
        throw;
    }
}

FeatureExtractor::~FeatureExtractor()
{
    release();
}

const float* FeatureExtractor::extract (const float* audio, size_t n, int64_t* frameCount)
{
    *frameCount = 0;
    inputShape = { 1, static_cast<int64_t> (n), 1 };

    if (inputValues != nullptr)
    {
        api.ReleaseValue (inputValues);
        inputValues = nullptr;
    }

    if (outputValues != nullptr)
    {
        api.ReleaseValue (outputValues);
        outputValues = nullptr;
    }

    if (n == 0)
        return nullptr;

    // The runtime only reads an input tensor; it takes a non-const pointer for all tensors alike.
    check (api.CreateTensorWithDataAsOrtValue (memoryInfo, const_cast<float*> (audio), n * sizeof (float),
                                               inputShape.data(), inputShape.size(),
                                               ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputValues),
           "CreateTensorWithDataAsOrtValue");

    const char* const inputNames[] = { inputName };
    const char* const outputNames[] = { outputName };
    const OrtValue* const inputs[] = { inputValues };

    OrtStatus* runStatus = api.Run (session, runOptions, inputNames, inputs, 1, outputNames, 1, &outputValues);

    // The caller's samples are not ours to hold on to beyond this call.
    api.ReleaseValue (inputValues);
    inputValues = nullptr;
    check (runStatus, "Run");

    OrtTensorTypeAndShapeInfo* info = nullptr;
    check (api.GetTensorTypeAndShape (outputValues, &info), "GetTensorTypeAndShape");

    ONNXTensorElementDataType elementType = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    size_t rank = 0;
    std::array<int64_t, 4> shape {};
    OrtStatus* status = api.GetTensorElementType (info, &elementType);

    if (status == nullptr)
        status = api.GetDimensionsCount (info, &rank);

    if (status == nullptr && rank == shape.size())
        status = api.GetDimensions (info, shape.data(), shape.size());

    api.ReleaseTensorTypeAndShapeInfo (info);
    check (status, "GetTensorTypeAndShape");

    // The engine reads valuesPerFrame floats per frame: any other layout would read past the end.
    if (elementType != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || rank != shape.size() || shape[0] != 1
        || shape[1] < 0 || shape[2] != numBins || shape[3] != numHarmonics)
        throw std::runtime_error ("The feature model's output \"" + std::string (outputName)
                                  + "\" is not a float tensor [1, frames, 264, 8]");

    void* data = nullptr;
    check (api.GetTensorMutableData (outputValues, &data), "GetTensorMutableData");

    *frameCount = shape[1];
    return static_cast<const float*> (data);
}

void FeatureExtractor::check (OrtStatus* status, const char* call) const
{
    if (status == nullptr)
        return;

    std::string message = "ONNX Runtime " + std::string (call) + " failed: " + api.GetErrorMessage (status);
    api.ReleaseStatus (status);
    throw std::runtime_error (message);
}

void FeatureExtractor::release() noexcept
{
    if (runOptions != nullptr)
        api.ReleaseRunOptions (runOptions);
    if (session != nullptr)
        api.ReleaseSession (session);
    if (env != nullptr)
        api.ReleaseEnv (env);
    if (sessionOptions != nullptr)
        api.ReleaseSessionOptions (sessionOptions);
    if (memoryInfo != nullptr)
        api.ReleaseMemoryInfo (memoryInfo);
    if (inputValues != nullptr)
        api.ReleaseValue (inputValues);
    if (outputValues != nullptr)
        api.ReleaseValue (outputValues);

    runOptions = nullptr;
    session = nullptr;
    env = nullptr;
    sessionOptions = nullptr;
    memoryInfo = nullptr;
    inputValues = nullptr;
    outputValues = nullptr;
}
