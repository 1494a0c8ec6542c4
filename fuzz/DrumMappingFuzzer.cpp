// A drum-mapping CSV file a user imports on the Drums tab, read as the import reads its bytes.
// What comes out must be a mapping the tab can show, and writing it out must read back the same.
#include "FuzzSupport.h"

#include "ui/settings/DrumMappingFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    juce::MemoryBlock bytes (data, size);
    const auto current = DrumMappingFile::generalMidiNotes();
    const auto result = DrumMappingFile::readBytes (bytes, current);

    if (result.count < 0)
        std::abort();

    for (const auto note : result.notes)
        if (! DrumMappingFile::isValidNote (note))
            std::abort();

    // What the export writes of the result, the import takes back whole.
    const auto again = DrumMappingFile::read (DrumMappingFile::write (result.notes), current);
    if (again.notes != result.notes || again.count != numDrumInstruments || ! again.skipped.isEmpty())
        std::abort();
    return 0;
}
