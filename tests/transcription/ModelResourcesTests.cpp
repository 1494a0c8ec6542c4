/*
 * Compares the model data built into the program with the resource files it comes from, byte for
 * byte, and checks that the data can be used as it stands. The documents handed to NoteCnn have to
 * be views of that same embedded data and not copies.
 */
#include "transcription/ModelResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
    // A file that cannot be opened gives an empty string, which the caller has to check.
    std::string readResourceFile (const char* name)
    {
        std::ifstream file (std::string (MELVANTA_MODEL_RESOURCES_DIR) + "/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    }
}

TEST (ModelResources, accessorsHoldExactlyTheBytesOfTheirFiles)
{
    const auto documents = ModelResources::noteCnnDocuments();

    const struct
    {
        const char* file;
        std::string_view embedded;
        std::string_view document;
    } cases[] = {
        { "features_model.ort", ModelResources::featuresModelOrt(), ModelResources::featuresModelOrt() },
        { "cnn_contour_model.json", ModelResources::cnnContourModel(), documents.contour },
        { "cnn_note_model.json", ModelResources::cnnNoteModel(), documents.note },
        { "cnn_onset_1_model.json", ModelResources::cnnOnset1Model(), documents.onsetInput },
        { "cnn_onset_2_model.json", ModelResources::cnnOnset2Model(), documents.onsetOutput },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const std::string onDisk = readResourceFile (c.file);

        ASSERT_FALSE (onDisk.empty());
        EXPECT_EQ (c.embedded.size(), onDisk.size());
        // Compared inside EXPECT_TRUE so that a failure does not print two whole models.
        EXPECT_TRUE (c.embedded == onDisk);
        // Equal addresses show that noteCnnDocuments refers to the accessors' own storage. The
        // features model is not among those documents, so its row compares the accessor with
        // itself.
        EXPECT_EQ (c.document.data(), c.embedded.data());
        // Reads one byte past the view, which is valid only because the data is stored with a
        // closing zero that its size leaves out.
        EXPECT_EQ (c.embedded.data()[c.embedded.size()], '\0');
    }
}

TEST (ModelResources, featuresModelOrtIsAnAlignedModelInTheRuntimesFormat)
{
    const auto model = ModelResources::featuresModelOrt();

    // Has to come first and stop the test, as substr throws when its start lies beyond the end.
    ASSERT_GT (model.size(), 8u);
    EXPECT_EQ (model.substr (4, 4), "ORTM");
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (model.data()) % 64, 0u);
}

TEST (ModelResources, noteCnnDocumentsMakeAnAvailableNoteCnn)
{
    auto cnn = std::make_unique<NoteCnn> (ModelResources::noteCnnDocuments());

    EXPECT_TRUE (cnn->isAvailable()) << cnn->getLoadError();
}
