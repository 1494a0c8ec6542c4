/*
 * Converts the drum mapping between an array of notes and CSV text. write produces one row per
 * entry of drumInstruments, and the array index is that table's index throughout. On the way in,
 * readBytes turns raw bytes into text with textOf and passes it to read, which lays the accepted
 * rows over the caller's current notes. Bad rows are reported in `skipped` and do not stop the
 * import.
 */
#include "ui/settings/DrumMappingFile.h"

#include "ui/generations/CommonWidgets.h"

namespace DrumMappingFile
{
    bool isValidNote (int note) noexcept
    {
        return note >= lowestNote && note <= highestNote;
    }

    Notes generalMidiNotes()
    {
        Notes notes {};
        for (int i = 0; i < numDrumInstruments; ++i)
            notes[(size_t) i] = drumInstruments[i].note;
        return notes;
    }

    juce::String noteName (int note)
    {
        return midiNoteName (note);
    }

    juce::String write (const Notes& notes)
    {
        juce::String text;
        text << commentLine << "\r\n"
             << headerLine << "\r\n";
        for (int i = 0; i < numDrumInstruments; ++i)
        {
            const auto note = notes[(size_t) i];
            // Note 36 gives a row ending in ",C1,36". The middle field is for people; read takes
            // only the first and third.
            text << drumInstruments[i].name << "," << noteName (note) << "," << note << "\r\n";
        }
        return text;
    }

    namespace
    {
        // The match is case-sensitive, and -1 stands for no match.
        int instrumentIndex (const juce::String& name)
        {
            for (int i = 0; i < numDrumInstruments; ++i)
                if (name == drumInstruments[i].name)
                    return i;
            return -1;
        }

        // Keeps empty fields, so "a,,36" gives three and a line without a comma gives one. Quotes
        // have no special meaning.
        juce::StringArray splitFields (const juce::String& line)
        {
            juce::StringArray fields;
            int start = 0;
            for (;;)
            {
                const auto comma = line.indexOfChar (start, ',');
                fields.add (line.substring (start, comma < 0 ? line.length() : comma));
                if (comma < 0)
                    return fields;
                start = comma + 1;
            }
        }

        // Read as atol reads it (a sign, then digits up to the first other character), except
        // that a number too long for a note stays out of range rather than wrapping into it.
        int noteField (const juce::String& field)
        {
            constexpr int beyondEveryNote = 1000;
            const auto trimmed = field.trim();
            auto p = trimmed.getCharPointer();
            const bool negative = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            int value = 0;
            // Capping after each digit keeps the product far from overflow. "4294967332" ends at
            // 1000 and is refused, where 32-bit wrapping would have made it 36. "36x" reads as 36,
            // and text without leading digits as 0, which is out of range.
            for (; *p >= '0' && *p <= '9'; ++p)
                value = juce::jmin (value * 10 + (int) (*p - '0'), beyondEveryNote);
            return negative ? -value : value;
        }
    }

    ReadResult read (const juce::String& text, const Notes& current)
    {
        ReadResult result;
        // Starting from `current` lets instruments that the file does not mention keep their
        // notes.
        result.notes = current;

        juce::StringArray lines;
        lines.addLines (text);   // CR, LF and CR LF

        for (int n = 0; n < lines.size(); ++n)
        {
            const auto& line = lines[n];
            const auto trimmed = line.trimStart();
            if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
                continue;

            // n counts comments and blank lines too, so the number matches what a text editor
            // shows.
            const auto where = "line " + juce::String (n + 1) + ": ";
            const auto fields = splitFields (line);
            if (fields.size() < 3)
            {
                result.skipped.add (where + "fewer than three fields");
                continue;
            }

            const auto note = noteField (fields[2]);
            if (! isValidNote (note))
            {
                // The header gets here because its third field "MIDI" reads as 0; it is recognised
                // so that it is not reported as a bad row.
                if (line.trim() != headerLine)
                    result.skipped.add (where + "no note between " + juce::String (lowestNote) + " and " + juce::String (highestNote));
                continue;
            }

            // Looked up after the note check, so a row wrong in both respects is reported for its
            // note only.
            const auto index = instrumentIndex (fields[0].trim());
            if (index < 0)
            {
                result.skipped.add (where + "unknown instrument");
                continue;
            }

            result.notes[(size_t) index] = note;
            ++result.count;
        }
        return result;
    }

    juce::String textOf (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        auto size = bytes.getSize();
        if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
        {
            data += 3;
            size -= 3;
        }
        // Cutting `size` to the position of the NUL also ends the loop.
        for (size_t i = 0; i < size; ++i)
            if (data[i] == 0)
                size = i;
        // Checked first because fromUTF8 expects valid input; anything else takes the ASCII path
        // below.
        if (juce::CharPointer_UTF8::isValidString (data, (int) size))
            return juce::String::fromUTF8 (data, (int) size);

        // Junk that is not UTF-8: keep the ASCII, so that readable rows still read.
        std::string ascii (data, size);
        // Each byte from 0x80 up becomes one '?', so an instrument name containing one no longer
        // matches, while plain rows still do.
        for (auto& c : ascii)
            if ((unsigned char) c >= 0x80)
                c = '?';
        return juce::String (ascii.c_str());
    }

    ReadResult readBytes (const juce::MemoryBlock& bytes, const Notes& current)
    {
        return read (textOf (bytes), current);
    }
}
