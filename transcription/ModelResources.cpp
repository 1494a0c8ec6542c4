/*
 * Builds each view from two symbols defined in assembly, the first byte and a 64-bit byte count,
 * so the length comes from the stored count and not from a search for a terminator.
 */
#include "transcription/ModelResources.h"

#include <cstdint>

// Defined in ModelResources.S.
#define MELVANTA_DECLARE_RESOURCE(name)                                   \
    extern "C" __attribute__ ((visibility ("hidden"))) const char name[]; \
    extern "C" __attribute__ ((visibility ("hidden"))) const std::uint64_t name##_size;

// The argument must equal the assembler label exactly, because extern "C" leaves it unmangled, and
// the same label with _size appended must exist as well.
MELVANTA_DECLARE_RESOURCE (melvanta_features_model_ort)
MELVANTA_DECLARE_RESOURCE (melvanta_cnn_contour_model)
MELVANTA_DECLARE_RESOURCE (melvanta_cnn_note_model)
MELVANTA_DECLARE_RESOURCE (melvanta_cnn_onset_1_model)
MELVANTA_DECLARE_RESOURCE (melvanta_cnn_onset_2_model)

#undef MELVANTA_DECLARE_RESOURCE

std::string_view ModelResources::featuresModelOrt() noexcept
{
    return { melvanta_features_model_ort, static_cast<size_t> (melvanta_features_model_ort_size) };
}

std::string_view ModelResources::cnnContourModel() noexcept
{
    return { melvanta_cnn_contour_model, static_cast<size_t> (melvanta_cnn_contour_model_size) };
}

std::string_view ModelResources::cnnNoteModel() noexcept
{
    return { melvanta_cnn_note_model, static_cast<size_t> (melvanta_cnn_note_model_size) };
}

std::string_view ModelResources::cnnOnset1Model() noexcept
{
    return { melvanta_cnn_onset_1_model, static_cast<size_t> (melvanta_cnn_onset_1_model_size) };
}

std::string_view ModelResources::cnnOnset2Model() noexcept
{
    return { melvanta_cnn_onset_2_model, static_cast<size_t> (melvanta_cnn_onset_2_model_size) };
}

NoteCnn::Documents ModelResources::noteCnnDocuments() noexcept
{
    // The members are filled by position and all are string views, so two swapped entries would
    // still compile and hand a model the wrong document.
    return { cnnContourModel(), cnnNoteModel(), cnnOnset1Model(), cnnOnset2Model() };
}
