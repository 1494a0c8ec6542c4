#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

/** Writes text and a line end to standard output when debug is set; otherwise does nothing. */
void writeDiagnostic (const juce::String& text, bool debug);

/** Thrown while a document is being loaded when it cannot be read; CnnModel::loadDocument turns it
    (and the JSON library's own exceptions) into a rejection, so none of them leaves the loader. */
class CnnDocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The state of one CnnModel::loadDocument call, shared by the steps of the model's layers: the
    document's layer list, the index of the document layer the next step reads, and the first
    structural mismatch found. Also the checked reads of a layer object's keys, which throw
    CnnDocumentError naming the layer and the key.

    Whichever thread builds the model; one load at a time.
*/
class CnnLoadContext
{
public:
    CnnLoadContext (bool debug, const std::vector<std::string>& customLayerTypes) noexcept;

    /** Hands over the document's "layers" array and starts at its first layer. */
    void setLayers (const nlohmann::json& documentLayers) noexcept;

    bool hasLayer() const noexcept;
    const nlohmann::json& getLayer() const;
    void advance() noexcept;
    bool isCustomLayerType (const std::string& type) const;

    /** Where loading stands, for messages: "document", "document layer 2". */
    juce::String describePosition() const;

    /** A line that only informs; printed in debug. */
    void inform (const juce::String& text) const;

    /** A structural mismatch: the text is printed in debug; the first mismatch is remembered with
        its position and the detail. The affected parameters stay zero. */
    void reportMismatch (const juce::String& text, const juce::String& detail = {});

    bool hasMismatch() const noexcept { return firstMismatch.isNotEmpty(); }
    const juce::String& getFirstMismatch() const noexcept { return firstMismatch; }

    /** Throws CnnDocumentError with the position and the text. */
    [[noreturn]] void reject (const juce::String& text) const;

    const nlohmann::json& require (const nlohmann::json& object, const char* key) const;
    std::string readString (const nlohmann::json& object, const char* key) const;

    /** An integer key: the number itself or, for an array, its last element. */
    int readInteger (const nlohmann::json& object, const char* key) const;

    /** The size of a [1, null, F, C] shape: C·F for four entries, otherwise the last entry. */
    int readSize (const nlohmann::json& object, const char* key) const;

private:
    int readIntegerValue (const nlohmann::json& value, const char* key) const;

    const nlohmann::json* layers = nullptr;
    size_t layerIndex = 0;
    bool debug;
    const std::vector<std::string>& customLayerTypes;
    juce::String firstMismatch;
};
