#pragma once

#include "generator/Generation.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** Writing generations out as standard MIDI files for the host: the files that the generations
    table exports into a folder and drags out of the window. Each file is type 1 at 480 ticks per
    quarter note: a tempo track with one Set Tempo event and one track with every event of the
    generation (the whole generation, not its loop region).

    Plain functions on values; message thread (they touch files), no shared state.
*/
namespace GenerationMidiExport
{
    static constexpr int ticksPerQuarterNote = 480;

    /** A file name that is safe in any folder and ends in ".mid": the name without its extension,
        with every character other than a letter, a digit, a space, "-" or "_" replaced by "_"
        ("Band: Bass.mid" gives "Band_ Bass.mid", "b/c.mid" gives "b_c.mid"); "track.mid" when
        nothing is left. */
    juce::String makeMidiFileName (const juce::String& fileName);

    /** The name of the k-th file (from 1) of a multi-file drag: k padded to two digits, "_" and
        the safe name ("01_a.mid"). */
    juce::String makeDragFileName (int k, const juce::String& fileName);

    /** The generation's loop length in seconds: its loop region when it has one, else the time of
        its last event; 0 without events. */
    double generationLoopSeconds (const Generation& generation);

    /** The whole file as bytes. fallbackSampleRate is used when the generation's own rate is not
        above 0 (and 44100 when neither is). */
    juce::MemoryBlock makeMidiFileData (const Generation& generation, double fallbackSampleRate);

    /** Writes the file, replacing an existing one only once every byte is on disk (an existing
        file is never left half-written). False when it could not be written. */
    bool writeMidiFile (const Generation& generation, const juce::File& target, double fallbackSampleRate);

    /** A new, empty folder with a random name ("melvanta_drag_" and a uuid) in the private
        temporary folder, for the file of one drag to the host: the host may still be reading
        the file of an earlier drag, and two plug-in instances never share a folder. An empty
        File when it cannot be made. */
    juce::File createFreshDragFolder();

    /** The names one export gives its generations, in order: each generation's safe name, made
        unique within the export (case-insensitively, since the host's file system may ignore case)
        by "_2", "_3" ... before ".mid". The same selection always gets the same names, so exporting
        it again replaces its own files. */
    juce::StringArray makeUniqueExportNames (const juce::Array<const Generation*>& generations);

    /** What one export did. */
    struct ExportReport
    {
        juce::Array<juce::File> written;
        juce::StringArray failedNames;   // file names that could not be written, in order

        bool hasFailures() const noexcept { return ! failedNames.isEmpty(); }
    };

    /** Writes every generation into the folder under makeUniqueExportNames. */
    ExportReport exportToFolder (const juce::Array<const Generation*>& generations, const juce::File& folder,
                                 double fallbackSampleRate);

    /** The text that tells the user which files were not written. */
    juce::String describeFailures (const ExportReport& report, const juce::File& folder);
}
