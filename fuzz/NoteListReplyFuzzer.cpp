// A language model's reply, as the AI page reads it: the tolerant note-list reader, the repairs
// with the stored switches all on and all off, and the reply turned into MIDI.
#include "FuzzSupport.h"

#include "llm/NoteListCodec.h"
#include "llm/NotePostProcessing.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::initialise();
    const auto reply = fuzzsupport::asText (data, size);

    const auto notes = parseNoteListReply (reply);
    noteListToJson (notes);

    PostProcessOptions everything;
    everything.targetLengthTicks = 480 * 16;
    PostProcessOptions nothing;
    nothing.quantize = nothing.clampPitch = nothing.enforceKey = false;
    nothing.limitPolyphony = nothing.clampDuration = nothing.trimToLength = false;
    PostProcessOptions odd = everything;
    odd.key = reply.substring (0, 24);   // whatever the reply says is a key
    odd.gridTicks = 1;
    odd.maxNotesPerOnset = 1;

    for (const auto* options : { &everything, &nothing, &odd })
    {
        postProcessNotes (notes, *options);
        parseAiNotesToMidi (reply, 44100.0, 120.0, *options);
    }
    return 0;
}
