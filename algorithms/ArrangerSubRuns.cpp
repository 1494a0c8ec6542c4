/*
 * Prepares and performs the single runs of the member algorithms. Small readers take values from
 * the caller's parameter object with a fallback, the make functions build a fresh object for one
 * member from fixed values and selected caller keys, and runMember passes it on with a seed.
 * Exceptions end in runMember, so callers judge a run by its result list alone, usually through
 * succeeded. Nothing here keeps state between calls.
 */
#include "algorithms/ArrangerSubRuns.h"

#include "core/PluginLogger.h"

namespace arranger
{
    namespace
    {
        // Collects one member's parameters through chained calls. The reference-counted pointer
        // owns the object until build wraps it in a var, which holds its own reference, so the
        // result outlives a temporary builder.
        struct ParamsBuilder
        {
            ParamsBuilder() : object (new juce::DynamicObject()) {}

            ParamsBuilder& set (const juce::Identifier& key, const juce::var& value)
            {
                object->setProperty (key, value);
                return *this;
            }

            ParamsBuilder& copyIfPresent (const juce::var& caller, const juce::Identifier& key)
            {
                // A key the caller left out stays out, rather than being passed on as an empty
                // value.
                if (hasParam (caller, key))
                    object->setProperty (key, caller[key]);
                return *this;
            }

            ParamsBuilder& copyChordsIfPresent (const juce::var& caller)
            {
                // The chords and their tempo travel together: a tempo without chords is ignored,
                // and chords without a tempo get 120.
                if (hasParam (caller, "precomputedChords"))
                {
                    set ("precomputedChords", caller["precomputedChords"]);
                    set ("chordTempo", hasParam (caller, "chordTempo") ? caller["chordTempo"] : juce::var (120.0));
                }
                return *this;
            }

            // The var shares the object and does not copy it, so a later set on the same builder
            // would also change the var already handed out.
            juce::var build() const { return juce::var (object.get()); }

            juce::DynamicObject::Ptr object;
        };
    }

    bool hasParam (const juce::var& parameters, const juce::Identifier& key)
    {
        // A var that holds no object gives a null pointer here, so the readers below return their
        // fallback for missing parameters too.
        auto* object = parameters.getDynamicObject();
        return object != nullptr && object->hasProperty (key);
    }

    juce::String readText (const juce::var& parameters, const juce::Identifier& key, const juce::String& fallback)
    {
        // The fallback stands in for a missing key only; a key that is present with an empty text
        // returns that empty text.
        return hasParam (parameters, key) ? parameters[key].toString() : fallback;
    }

    int readInt (const juce::var& parameters, const juce::Identifier& key, int fallback)
    {
        // A present value is converted as it is, so a text without a number reads as 0 and not as
        // the fallback.
        return hasParam (parameters, key) ? (int) parameters[key] : fallback;
    }

    int energyValue (const juce::String& energy)
    {
        // These are densities in their own right, used for loop tracks. The song scales its
        // section densities with energyMultiplier instead, so the two tables are changed
        // separately.
        if (energy == "Low")
            return 30;
        if (energy == "High")
            return 75;
        return 50;
    }

    juce::int64 offsetSeed (juce::int64 seed, juce::int64 offset)
    {
        // Added as unsigned values because signed overflow is undefined; the largest seed plus 1
        // wraps to the smallest.
        return (juce::int64) ((juce::uint64) seed + (juce::uint64) offset);
    }

    juce::int64 offsetSectionSeed (juce::int32 sectionSeed, juce::int32 offset)
    {
        // The sum wraps at 32 bits before it is widened: 2147483647 + 42 becomes -2147483607, not
        // 2147483689. Widening first would give other seeds near the limit, and so other songs.
        return (juce::int64) (juce::int32) ((juce::uint32) sectionSeed + (juce::uint32) offset);
    }

    juce::var makeMelodyParams (const juce::var& caller, int density)
    {
        return ParamsBuilder()
            .set ("source", "Patterns")
            .set ("density", density)
            .set ("noteLength", 60)
            .set ("lowNote", 60)
            .set ("highNote", 84)
            .copyChordsIfPresent (caller)
            .build();
    }

    juce::var makeChordParams (const juce::var& caller, const juce::String& rhythmPattern, const juce::String& complexity)
    {
        return ParamsBuilder()
            .set ("rhythmPattern", rhythmPattern)
            .set ("harmonicVariation", "Standard")
            .set ("complexity", complexity)
            .copyIfPresent (caller, "loopDurationSeconds")
            .build();
    }

    juce::var makeBassParams (const juce::var& caller, const juce::String& pattern, int density, bool passChords)
    {
        ParamsBuilder builder;
        builder.set ("pattern", pattern).set ("density", density).set ("octave", 1);
        // The caller decides about the chords, because they suit the bass only when it is to
        // follow them and not the chords in its source file.
        if (passChords)
            builder.copyChordsIfPresent (caller);
        return builder.build();
    }

    juce::var makeRiffParams (const juce::var& caller)
    {
        return ParamsBuilder()
            .copyIfPresent (caller, "loopDurationSeconds")
            .copyIfPresent (caller, "numBars")
            .build();
    }

    juce::var makeMotifParams (const juce::var& caller)
    {
        return ParamsBuilder()
            .set ("arrangement", "CallResponse")
            .set ("maxMotifLength", 8)
            .set ("minMotifLength", 3)
            .copyIfPresent (caller, "loopDurationSeconds")
            .copyIfPresent (caller, "numBars")
            .build();
    }

    juce::var makeDrumParams (const juce::var& caller, const juce::String& genre)
    {
        return ParamsBuilder()
            .set ("genre", genre)
            .copyIfPresent (caller, "numBars")
            .build();
    }

    juce::var makeSectionDrumParams (const juce::var& caller, const juce::String& genre, int drumDensity,
                                     const juce::String& drumPreset)
    {
        // makeDrumParams returns a newly built object, so the pointer below is not null and adding
        // keys leaves the caller's parameters untouched.
        auto params = makeDrumParams (caller, genre);
        params.getDynamicObject()->setProperty ("drumDensity", drumDensity);
        params.getDynamicObject()->setProperty ("drumPreset", drumPreset);
        return params;
    }

    std::vector<AlgorithmResult> runMember (BaseAlgorithm& member, const juce::File& sourceFile, const juce::File& outputFolder,
                                            const juce::var& memberParams, juce::int64 seed)
    {
        std::vector<AlgorithmResult> results;
        try
        {
            // The member appends to a local list, so that whatever it added before throwing can be
            // dropped without touching the caller's results.
            member.process (results, sourceFile, outputFolder, { memberParams, seed }, 1);
        }
        catch (const std::exception& e)
        {
            PluginLogger::getInstance().debug ("Arranger: " + member.getId() + " threw: " + juce::String (e.what()));
            // Without this, a successful first result added before the exception would still pass
            // succeeded.
            results.clear();
        }
        catch (...)
        {
            PluginLogger::getInstance().debug ("Arranger: " + member.getId() + " threw an unknown exception");
            results.clear();
        }
        return results;
    }

    bool succeeded (const std::vector<AlgorithmResult>& memberResults)
    {
        // Only the first result counts, which fits runs with a variation count of 1. The empty
        // test must come first, as front on an empty vector is undefined.
        return ! memberResults.empty() && memberResults.front().success;
    }

    AlgorithmResult failedTrack (const juce::String& trackName, const juce::String& errorMessage)
    {
        AlgorithmResult result;
        result.name = trackName;
        result.success = false;
        result.errorMessage = errorMessage;
        return result;
    }

    AlgorithmResult asTrack (AlgorithmResult memberResult, const juce::String& trackName)
    {
        // The parameter is passed by value, so the caller's own result keeps its name. Path,
        // success flag and message stay those of the member.
        memberResult.name = trackName;
        return memberResult;
    }
}
