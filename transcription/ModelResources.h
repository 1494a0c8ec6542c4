#pragma once

#include "transcription/NoteCnn.h"

#include <string_view>

/** The transcription models compiled into the program: the feature model in ONNX Runtime's
    format and the four note-CNN documents (UTF-8 JSON) from transcription/resources/.

    The bytes are assembled into the read-only data of the binary (ModelResources.S), so every
    view stays valid for as long as the code that holds it is loaded, and nothing is copied or
    read from disk. Each view covers exactly the file's bytes; one zero byte follows each, outside
    the view. The feature model's bytes start on a 64-byte boundary, so ONNX Runtime may use them
    in place. Any thread.
*/
class ModelResources
{
public:
    ModelResources() = delete;

    /** features_model.ort: the feature model (input "input_1", output "harmonic_stacking"). */
    static std::string_view featuresModelOrt() noexcept;

    /** cnn_contour_model.json */
    static std::string_view cnnContourModel() noexcept;

    /** cnn_note_model.json */
    static std::string_view cnnNoteModel() noexcept;

    /** cnn_onset_1_model.json */
    static std::string_view cnnOnset1Model() noexcept;

    /** cnn_onset_2_model.json */
    static std::string_view cnnOnset2Model() noexcept;

    /** The four note-CNN documents, in the order NoteCnn takes them. */
    static NoteCnn::Documents noteCnnDocuments() noexcept;
};
