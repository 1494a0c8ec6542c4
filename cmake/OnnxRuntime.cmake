# ONNX Runtime, as scripts/fetch-onnxruntime.sh leaves it in the build cache: the official Linux x64
# library under a private soname (libmelvanta_onnxruntime.so) and its C API headers.
#
# melvanta::onnxruntime is the imported target to link. Programs built here find the library
# through CMake's build run path into the cache; the generator bundles carry a copy of their own
# beside the plug-in's .so and find it through $ORIGIN (plugins/CMakeLists.txt).

set(MELVANTA_ONNXRUNTIME_VERSION 1.29.0)

if(DEFINED ENV{MELVANTA_CACHE_DIR})
    set(melvantaOnnxRuntimeDefault "$ENV{MELVANTA_CACHE_DIR}/onnxruntime-${MELVANTA_ONNXRUNTIME_VERSION}")
else()
    set(melvantaOnnxRuntimeDefault "$ENV{HOME}/.cache/melvanta/onnxruntime-${MELVANTA_ONNXRUNTIME_VERSION}")
endif()
set(MELVANTA_ONNXRUNTIME_DIR "${melvantaOnnxRuntimeDefault}" CACHE PATH
    "Folder holding ONNX Runtime's include/ and lib/, as scripts/fetch-onnxruntime.sh writes it")

set(MELVANTA_ONNXRUNTIME_LIBRARY "${MELVANTA_ONNXRUNTIME_DIR}/lib/libmelvanta_onnxruntime.so")
if(NOT EXISTS "${MELVANTA_ONNXRUNTIME_DIR}/include/onnxruntime_c_api.h"
   OR NOT EXISTS "${MELVANTA_ONNXRUNTIME_LIBRARY}")
    message(FATAL_ERROR
        "ONNX Runtime ${MELVANTA_ONNXRUNTIME_VERSION} was not found in ${MELVANTA_ONNXRUNTIME_DIR}. "
        "Run scripts/fetch-onnxruntime.sh (it fetches it into the cache once), "
        "or point -DMELVANTA_ONNXRUNTIME_DIR at a folder it filled.")
endif()

add_library(melvanta::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(melvanta::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${MELVANTA_ONNXRUNTIME_LIBRARY}"
    IMPORTED_SONAME "libmelvanta_onnxruntime.so"
    INTERFACE_INCLUDE_DIRECTORIES "${MELVANTA_ONNXRUNTIME_DIR}/include")
