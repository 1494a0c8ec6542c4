/* A stand-in for an older ONNX Runtime that another plug-in or the host may have loaded: the same
   soname as the official library (libonnxruntime.so.1) and its one entry point under an older
   symbol version (OlderOnnxRuntime.map). It offers no API at all, so anything bound to it fails. */

const void* OrtGetApiBase (void)
{
    return 0;
}
