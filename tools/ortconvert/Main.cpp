// melvanta-ortconvert in.onnx out.ort
//
// Loads an ONNX model into an ONNX Runtime session that saves its optimised graph in ORT format.
// Only the basic graph optimisations run: higher levels bake in kernels chosen for this machine's
// processor, and the file must load on any machine the plug-ins run on.

#include <onnxruntime_c_api.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace
{
    const OrtApi& getApi()
    {
        const OrtApi* api = OrtGetApiBase()->GetApi (14);

        if (api == nullptr)
            throw std::runtime_error ("the ONNX Runtime library does not offer C API version 14");

        return *api;
    }

    void check (const OrtApi& api, OrtStatus* status, const char* what)
    {
        if (status == nullptr)
            return;

        std::string message = std::string (what) + ": " + api.GetErrorMessage (status);
        api.ReleaseStatus (status);
        throw std::runtime_error (message);
    }

    // An ORT-format file is a FlatBuffer whose file identifier, at bytes 4..7, is "ORTM".
    bool isOrtFormat (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        char header[8] = {};

        return file.read (header, sizeof (header)) && std::memcmp (header + 4, "ORTM", 4) == 0;
    }

    void convert (const std::string& inputPath, const std::string& outputPath)
    {
        const OrtApi& api = getApi();

        OrtEnv* env = nullptr;
        OrtSessionOptions* options = nullptr;
        OrtSession* session = nullptr;

        auto release = [&] {
            if (session != nullptr)
                api.ReleaseSession (session);
            if (options != nullptr)
                api.ReleaseSessionOptions (options);
            if (env != nullptr)
                api.ReleaseEnv (env);
        };

        try
        {
            check (api, api.CreateEnv (ORT_LOGGING_LEVEL_WARNING, "melvanta-ortconvert", &env), "CreateEnv");
            check (api, api.CreateSessionOptions (&options), "CreateSessionOptions");
            check (api, api.SetSessionGraphOptimizationLevel (options, ORT_ENABLE_BASIC), "SetSessionGraphOptimizationLevel");
            check (api, api.AddSessionConfigEntry (options, "session.save_model_format", "ORT"), "AddSessionConfigEntry");
            check (api, api.SetOptimizedModelFilePath (options, outputPath.c_str()), "SetOptimizedModelFilePath");
            check (api, api.CreateSession (env, inputPath.c_str(), options, &session), "CreateSession");
        }
        catch (...)
        {
            release();
            throw;
        }

        release();

        if (! isOrtFormat (outputPath))
            throw std::runtime_error (outputPath + " was not written in ORT format");
    }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: melvanta-ortconvert in.onnx out.ort\n");
        return 2;
    }

    // A stale output from an earlier run must not pass the format check below.
    std::remove (argv[2]);

    try
    {
        convert (argv[1], argv[2]);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "melvanta-ortconvert: %s\n", e.what());
        return 1;
    }

    std::printf ("%s\n", argv[2]);
    return 0;
}
