/*
 * Shows one clip of generated MIDI as a list row, which can expand into a piano roll, action
 * buttons and a panel of details. Data enters through setGeneration, which caches flags and note
 * statistics, loads the thumbnail and roll, works out whether the row is playing and then lays
 * everything out. Painting works from those cached values and from the rectangles that
 * layoutColumns stores, so layout has to come before drawing. One timer drives both the flash of a
 * new row and the pulse of a playing one, and stops itself when neither is needed. The row keeps a
 * plain pointer to its generation, which may be null, so the handlers test it before use.
 */
#include "ui/generations/GenerationRowComponent.h"

#include "algorithms/AlgorithmCatalogue.h"
#include "algorithms/AlgorithmManager.h"
#include "generator/GenerationManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "ui/generations/CommonWidgets.h"

#include <cmath>

namespace
{
    // Colours are 0xAARRGGBB; the ff in front makes these fully opaque, and paint lowers the alpha
    // where it wants a tint.
    constexpr juce::uint32 accent = 0xffff8c00;
    constexpr juce::uint32 labelText = 0xffe0e0e0;
    constexpr juce::uint32 valueText = 0xffe8e8e8;
    constexpr juce::uint32 dimIcon = 0xff5a5a5a;

    /** The parameters an expanded row lists for each algorithm, each under its caption on the Pro
        page. */
    struct ParameterKeys
    {
        // Compared for exact equality with a generation's algorithmName, so an id spelled
        // differently yields no parameter lines.
        const char* algorithmId;
        std::vector<std::pair<const char*, const char*>> keys;   // key, caption
    };

    // The table is a function-local static: built on the first call, then handed out by reference,
    // so callers can iterate over it without copying.
    const std::vector<ParameterKeys>& parameterKeyTable()
    {
        static const std::vector<ParameterKeys> table {
            { "shrinkexpand", { { "expansionFactor", "Factor:" } } },
            { "acidbass", { { "accentPattern", "Accent:" }, { "slideAmount", "Slide:" }, { "noteDensity", "Density:" } } },
            { "melodyvariationmarkov", { { "variation", "Variation:" }, { "tonality", "Tonality:" }, { "density", "Density:" } } },
            { "bassfromchord", { { "pattern", "Pattern:" }, { "density", "Density:" }, { "octave", "Octave:" } } },
            { "chordgen", { { "rhythmPattern", "Rhythm:" }, { "harmonicVariation", "Harmonic:" }, { "complexity", "Chords:" } } },
            { "motifextractor", { { "arrangement", "Arrange:" }, { "maxMotifLength", "Max Len:" }, { "minMotifLength", "Min Len:" } } },
            { "melodyvariationy", { { "intensity", "Intensity:" }, { "rhythm", "Rhythm:" }, { "tonality", "Tonality:" } } },
            { "chordmelodyshuffle", { { "mode", "Mode:" }, { "depth", "Depth:" }, { "keepEnd", "Keep End:" } } },
        };
        return table;
    }

    /** A generation's type as the window names it: an algorithm id, as the pipeline labels the
        algorithms without a label of their own and the chord fit its post-processed results
        ("chordfit+id"), reads as the catalogue's display name. */
    juce::String shownType (const juce::String& type)
    {
        // An id the catalogue doesn't know is returned unchanged, so the user still sees some
        // name.
        const auto displayName = [] (const juce::String& id) {
            const auto* entry = AlgorithmCatalogue::findById (id);
            return entry != nullptr ? juce::String (entry->displayName) : id;
        };

        const juce::String chordFit ("chordfit");
        if (type == chordFit)
            return "Chord Fit";
        // "chordfit+acidbass" is cut after the first plus, giving "acidbass", which is then looked
        // up, so the result is "Chord Fit + " followed by that algorithm's display name.
        if (type.startsWith (chordFit + "+"))
            return "Chord Fit + " + displayName (type.fromFirstOccurrenceOf ("+", false, false));
        return displayName (type);
    }

    // The results are used as divisors, so zero, negative and NaN values must all be replaced; NaN
    // fails the comparison and takes the default as well.
    double rateOrDefault (double rate) { return rate > 0.0 ? rate : 44100.0; }
    double tempoOrDefault (double bpm) { return bpm > 0.0 ? bpm : 120.0; }
}

// Everything except the thumbnail is added hidden, because setGeneration decides from the expanded
// state and receiver mode what is shown.
GenerationRowComponent::GenerationRowComponent (GenerationRowOwner& rowOwner)
    : owner (rowOwner),
      duplicateButton ("Duplicate", nullptr, 0),
      reuseButton ("Re-Use", nullptr, 0),
      regenerateButton ("Regenerate", nullptr, 0)
{
    thumbnail.setVisible (true);
    addAndMakeVisible (thumbnail);
    // Clicks on the thumbnail fall through to the row beneath it.
    thumbnail.setInterceptsMouseClicks (false, false);

    pianoRoll.setProcessor (&owner.getProcessor());
    pianoRoll.isGenerationRoll = true;
    pianoRoll.showWaveform = false;
    pianoRoll.setShowLoadHistory (false);
    pianoRoll.setOnLoopRegionChanged ([this] { applyLoopRegion(); });
    pianoRoll.onChordDetectRequested = [this] { pianoRoll.detectChordSegments(); };
    addChildComponent (pianoRoll);

    duplicateButton.setTooltip ("Create a copy of this generation");
    reuseButton.setTooltip ("Send MIDI to input piano roll");
    regenerateButton.setTooltip ("Create new variation with same algorithm");

    duplicateButton.onClick = [this] {
        if (generation != nullptr)
            owner.getGenerationManager().duplicateGeneration (generationId);
    };

    reuseButton.onClick = [this] {
        if (generation == nullptr)
            return;

        // A loop counts only when its end lies after its start; a region from 2.0 to 2.0 is
        // therefore sent as 0.0.
        const auto loopEnd = generation->loopEndTime > generation->loopStartTime ? generation->loopEndTime : 0.0;
        owner.sendToInput (generation->midi, generation->sampleRateHz, generation->generationTempo, loopEnd);
    };

    // canRegenerate is asked again on the click, since the button's visibility dates from the last
    // setGeneration call and the generation may have changed in between.
    regenerateButton.onClick = [this] {
        if (generation != nullptr && canRegenerate())
            owner.requestRegenerate (generation->algorithmName, generationId);
    };

    addChildComponent (duplicateButton);
    addChildComponent (reuseButton);
    addChildComponent (regenerateButton);

    addChildComponent (receiverChips);
    receiverChips.onChange = [this] (const juce::String& key) { onReceiverChipChanged (key); };
}

// The body runs before the members are destroyed, so timer and playback tracking have ended by the
// time the child components go.
GenerationRowComponent::~GenerationRowComponent()
{
    stopTimer();
    thumbnail.stopPlaybackTracking();
    pianoRoll.stopPlaybackTracking();
}

//==============================================================================
void GenerationRowComponent::setGeneration (Generation* newGeneration, int newRowIndex, bool shouldExpand)
{
    // Must be worked out before generationId is overwritten below. It compares ids, not pointers:
    // a new pointer to the same clip skips reloading the views and the flash, while the flags and
    // note statistics are refreshed on every call.
    const bool isNew = generationId.isEmpty() || newGeneration == nullptr || newGeneration->id != generationId;

    generation = newGeneration;
    generationId = newGeneration != nullptr ? newGeneration->id : juce::String();
    rowIndex = newRowIndex;
    expanded = shouldExpand;

    if (generation != nullptr)
    {
        auto& processor = owner.getProcessor();
        const auto sampleRate = rateOrDefault (generation->sampleRateHz);

        if (isNew)
        {
            const auto tempo = tempoOrDefault (generation->generationTempo);

            // Rows created while the list is first filled don't flash; only clips that arrive
            // later do.
            if (owner.isInitialBuildDone())
            {
                // The level drops by 0.05 per 33 ms tick, so the flash fades out in about 20
                // ticks, or two thirds of a second.
                flashLevel = 1.0f;
                startTimer (33);
            }

            thumbnail.setNotesFromBuffer (generation->midi, sampleRate);
            thumbnail.repaint();

            // Assumes four beats to a bar: at 120 bpm this is 60 / 120 * 4 = 2 seconds.
            const auto barSeconds = 60.0 / tempo * 4.0;
            int lastSample = 0;
            for (const auto metadata : generation->midi)
                lastSample = juce::jmax (lastSample, metadata.samplePosition);

            // Rounds the roll up to whole bars. With 2-second bars at 44100 Hz, a last event at
            // sample 220500 is at 5 s, or 2.5 bars, which becomes 3 bars and 6 s. An empty buffer
            // gives 0 bars and is raised to one bar, and a loop ending at 8 s would stretch the 6
            // s to 8.
            const auto bars = std::ceil ((double) lastSample / sampleRate / barSeconds);
            auto length = juce::jmax (bars * barSeconds, barSeconds);
            if (generation->loopEndTime > generation->loopStartTime && generation->loopEndTime > length)
                length = generation->loopEndTime;

            pianoRoll.chordLaneEnabled = generation->algorithmName != "arranger";
            pianoRoll.setMidiData (generation->midi, sampleRate, length, tempo);
        }

        // Outside the isNew block on purpose of the data flow: a loop edited on the same clip has
        // to reach both views without a reload.
        if (generation->loopEndTime > generation->loopStartTime)
        {
            pianoRoll.setLoopRegion (generation->loopStartTime, generation->loopEndTime);
            thumbnail.setLoopRegion (generation->loopStartTime, generation->loopEndTime);
            pianoRoll.repaint();
        }

        // Copies for drawing: paint reads favourite and checked from the row, so a change in the
        // generation shows only after the next setGeneration.
        favourite = generation->isFavorite;
        targetReceiverUuid = generation->targetReceiverUuid;
        checked = generation->isSelectedForPlay;
        pianoRoll.setPreviewSlot (slotForKey (targetReceiverUuid));

        noteCount = 0;
        // The range starts inverted so that the first note sets both ends. Without notes it stays
        // 127 to 0, which is why buildDetailLines reads it only when noteCount is above zero.
        minPitch = 127;
        maxPitch = 0;
        int lastSample = 0;
        for (const auto metadata : generation->midi)
        {
            lastSample = juce::jmax (lastSample, metadata.samplePosition);
            const auto message = metadata.getMessage();
            if (message.isNoteOn())   // note-ons of velocity 0 are note-offs to JUCE
            {
                ++noteCount;
                minPitch = juce::jmin (minPitch, message.getNoteNumber());
                maxPitch = juce::jmax (maxPitch, message.getNoteNumber());
            }
        }
        // A positive loop end takes precedence over the last event: a loop end of 8 s with the
        // last event at 5 s counts as 8 s. The bar count in the details is derived from this.
        durationSeconds = generation->loopEndTime > 0.0 ? generation->loopEndTime : (double) lastSample / sampleRate;

        // A matching row index is enough on its own to mark the row as playing. The negative
        // values are tested only after that: -2 lights the checked rows while anything is busy, -3
        // the clips that are live in live mode, and -1 the one clip whose id the processor
        // reports, again only while busy.
        const auto active = owner.getActiveRowIndex();
        const auto busy = isBusy();
        bool nowPlaying = false;
        if (active == rowIndex)
            nowPlaying = true;
        else if (active == -2)
            nowPlaying = checked && busy;
        else if (active == -3)
            nowPlaying = processor.isLiveModeEnabled() && processor.isLiveClip (generationId);
        else if (active == -1 && busy)
            nowPlaying = processor.copyPlayingGenerationId() == generationId;

        if (nowPlaying)
        {
            // The clip's id is passed only in live mode; refreshPlaybackState follows the same
            // rule, and the two have to stay in step.
            const auto trackingId = processor.isLiveModeEnabled() ? generationId : juce::String();
            thumbnail.startPlaybackTracking (&processor, trackingId);
            pianoRoll.startPlaybackTracking (trackingId);
        }
        else
        {
            thumbnail.stopPlaybackTracking();
            pianoRoll.stopPlaybackTracking();
        }

        // Acting only on a change keeps repeated refreshes from restarting the pulse at zero. On
        // stopping, nothing needs doing here, because timerCallback sees the cleared flag and ends
        // the timer.
        if (nowPlaying != playing)
        {
            playing = nowPlaying;
            if (playing)
                startPlayingPulse();
        }

        if (owner.isReceiverMode())
        {
            // The targets are set before the resized() call at the end, where layoutColumns
            // measures the chip strip by its entries.
            receiverChips.setTargets (owner.getRowRegistry().getReceivers());
            receiverChips.setSelectedTarget (targetReceiverUuid);
            receiverChips.setVisible (true);
        }
        else
        {
            receiverChips.setVisible (false);
        }
    }

    duplicateButton.setVisible (expanded);
    reuseButton.setVisible (expanded);
    pianoRoll.setVisible (expanded);
    regenerateButton.setVisible (expanded && canRegenerate());

    // Called directly because JUCE calls it only when the size changes, whereas a new expanded
    // state or receiver mode alters the layout at the same size.
    resized();
    repaint();
}

// Decides both whether the button is shown and whether a click is acted on. Each test below rules
// out one kind of clip, and what is left needs a known algorithm.
bool GenerationRowComponent::canRegenerate() const
{
    if (generation == nullptr || generation->algorithmName.isEmpty())
        return false;

    // Matches the word anywhere in the type, with case respected.
    if (generation->transformationType.contains ("Original"))
        return false;

    // The create-from-scratch builders make a clip again from the choices stored with it.
    const auto& source = generation->algorithmName;
    if (source == "melody-pattern" || source == "chord-markov")
        return generation->parameters.isObject();

    // Otherwise only algorithms can make a generation again; other sources (chord fit, language
    // models) carry a source tag in the same field.
    if (owner.getProcessor().getAlgorithmManager().findAlgorithm (source) == nullptr)
        return false;

    // Most types need nothing further, but a "from-scratch" clip can't be repeated without its
    // stored parameters: the same algorithm passes with a parameter object and fails without one.
    return generation->transformationType != "from-scratch" || generation->parameters.isObject();
}

double GenerationRowComponent::getRollSampleRate() const noexcept
{
    return rateOrDefault (pianoRoll.getSampleRate());
}

// Starts tracking in both views without checking that this row is playing, and leaves the playing
// flag and the pulse alone, so the decision lies with the caller.
void GenerationRowComponent::refreshPlaybackState()
{
    auto& processor = owner.getProcessor();
    const auto trackingId = generation != nullptr && processor.isLiveModeEnabled() ? generationId : juce::String();
    thumbnail.startPlaybackTracking (&processor, trackingId);
    pianoRoll.startPlaybackTracking (trackingId);
}

// True for playback anywhere, not just for this row: the main engine running, a start still
// pending, or an engine present for one of the slots. setGeneration combines it with the active
// index to narrow it down to a row.
bool GenerationRowComponent::isBusy() const
{
    auto& processor = owner.getProcessor();
    if (processor.getGenEngine().playing.load() || processor.isGenStartPending())
        return true;

    // Starts at -1, the value slotForKey gives when no receiver applies, so that engine is looked
    // at along with the numbered slots.
    for (int slot = -1; slot < SharedRegistry::numSlots; ++slot)
        if (processor.findSlotEngine (slot) != nullptr)
            return true;

    return false;
}

// Gives -1 outside receiver mode or without a key. The lookup goes through the processor's
// registry, while getTargetSlot uses the owner's row registry and reads the uuid from the
// generation instead of the cached copy.
int GenerationRowComponent::slotForKey (const juce::String& key) const
{
    if (! owner.isReceiverMode() || key.isEmpty())
        return -1;

    return owner.getProcessor().getRegistry().findSlotByUuid (key);
}

int GenerationRowComponent::getTargetSlot() const
{
    if (generation == nullptr || ! owner.isReceiverMode() || generation->targetReceiverUuid.isEmpty())
        return -1;

    return owner.getRowRegistry().findSlotByUuid (generation->targetReceiverUuid);
}

//==============================================================================
int GenerationRowComponent::layoutColumns (int width)
{
    // The checkbox column ends at 48, so the next one starts a pixel later. Everything from the
    // play button rightwards is placed relative to x0 and shifts together when the chips need
    // room.
    int x0 = 49;

    if (owner.isReceiverMode())
    {
        const auto n = (int) receiverChips.getEntries().size();
        // Room for at most three chips: three or more give 3 * 22 - 2 + 8 = 72 pixels, one gives
        // 28. The widest strip thus ends at 121, short of the 125 where the next column begins.
        const auto w = n == 0 ? 0 : juce::jmin (n, 3) * 22 - 2 + 8;
        receiverChips.setBounds (49, 0, w, collapsedHeight);
        x0 = 125;
    }

    // All areas keep the collapsed height, so they stay in the top strip when the row is expanded.
    detailsToggleArea = { 4, 0, 14, collapsedHeight };
    selectArea = { 20, 0, 28, collapsedHeight };
    playArea = { x0, 0, 28, collapsedHeight };
    dragArea = { x0 + 31, 0, 35, collapsedHeight };
    thumbnail.setBounds (x0 + 69, 4, 120, 37);
    deleteArea = { x0 + 195, 0, 28, collapsedHeight };
    favouriteArea = { x0 + 226, 0, 28, collapsedHeight };
    // Takes what is left, less a margin of 4: in a row 600 wide with x0 at 49 the title starts at
    // 308, is 288 wide and ends at 596.
    titleArea = { x0 + 259, 0, width - x0 - 263, collapsedHeight };
    return titleArea.getX();
}

// Without a generation nothing is placed and the areas stay as they were, so paint lays out the
// columns itself if it finds them empty.
void GenerationRowComponent::resized()
{
    if (generation == nullptr)
        return;

    layoutColumns (getWidth());

    if (expanded)
    {
        const auto h = getWidth() / 2;
        // Splits the right half among three buttons with gaps of 4. At a width of 800, h is 400
        // and c is 120; the buttons start at 410, 534 and 658, and the last one takes the rounding
        // remainder, 122 wide, to end at 780.
        const auto c = (h - 38) / 3;
        pianoRoll.setBounds (10, 55, h - 20, 180);
        // Comes after setBounds so that the zoom is worked out for the new size.
        pianoRoll.zoomToFit();
        duplicateButton.setBounds (h + 10, 60, c, 32);
        reuseButton.setBounds (h + c + 14, 60, c, 32);
        regenerateButton.setBounds (h + 2 * c + 18, 60, h - 2 * c - 38, 32);
    }
}

//==============================================================================
void GenerationRowComponent::startPlayingPulse()
{
    // Each pulse starts from its faintest point. The interval equals that of the flash, because
    // both effects share this one timer and a different value would change the speed of the other.
    pulsePhase = 0.0f;
    pulseDirection = 1.0f;
    startTimer (33);
}

void GenerationRowComponent::timerCallback()
{
    if (flashLevel > 0.0f)
        flashLevel = juce::jmax (0.0f, flashLevel - 0.05f);

    if (playing)
    {
        // Moves back and forth between 0 and 1 in steps of 0.08, so one sweep takes 13 ticks,
        // about 0.43 s. Clamping before turning round keeps the phase in the range that
        // paintPlayButton uses for opacity and ring size.
        pulsePhase += pulseDirection * 0.08f;
        if (pulsePhase >= 1.0f)
        {
            pulsePhase = 1.0f;
            pulseDirection = -1.0f;
        }
        else if (pulsePhase <= 0.0f)
        {
            pulsePhase = 0.0f;
            pulseDirection = 1.0f;
        }
    }

    // Requested before the timer may stop, so the tick that brings the flash to zero still redraws
    // the row without its tint.
    repaint();

    if (flashLevel <= 0.0f && ! playing)
        stopTimer();
}

//==============================================================================
void GenerationRowComponent::paint (juce::Graphics& g)
{
    // The expanded shade replaces the alternating stripes, which follow the row index.
    g.fillAll (juce::Colour (expanded ? 0xff3a3a3a : (rowIndex % 2 != 0 ? 0xff1a1a1a : 0xff262626)));

    if (flashLevel > 0.0f)
    {
        // The tint peaks at 30 percent opacity and fades with the level; 0.5 gives 0.15.
        g.setColour (juce::Colour (accent).withAlpha (juce::jlimit (0.0f, 1.0f, flashLevel * 0.3f)));
        g.fillAll();
    }

    if (generation == nullptr)
        return;

    auto& processor = owner.getProcessor();

    // The armed marker fills x 0 to 3, just left of the details toggle, which starts at 4.
    if (processor.copyArmedGenerationId() == generationId)
    {
        g.setColour (juce::Colour (accent));
        g.fillRect (0, 0, 3, getHeight());
    }

    if (detailsToggleArea.isEmpty())
        layoutColumns (getWidth());

    const juce::PathStrokeType lineStroke (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    {
        const auto c = detailsToggleArea.toFloat().getCentre();
        juce::Path chevron;
        if (expanded)
        {
            chevron.startNewSubPath (c.x - 6.0f, c.y - 1.8f);
            chevron.lineTo (c.x, c.y + 3.0f);
            chevron.lineTo (c.x + 6.0f, c.y - 1.8f);
        }
        else
        {
            chevron.startNewSubPath (c.x - 1.8f, c.y - 6.0f);
            chevron.lineTo (c.x + 3.0f, c.y);
            chevron.lineTo (c.x - 1.8f, c.y + 6.0f);
        }
        g.setColour (juce::Colour (labelText));
        g.strokePath (chevron, lineStroke);
    }

    {
        const auto c = selectArea.toFloat().getCentre();
        const juce::Rectangle<float> box (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f);
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (juce::Colour (checked ? accent : 0xff3a3a3a));
        g.drawRoundedRectangle (box, 3.0f, 1.5f);

        if (checked)
        {
            juce::Path tick;
            tick.startNewSubPath (c.x - 4.0f, c.y);
            tick.lineTo (c.x - 1.0f, c.y + 3.0f);
            tick.lineTo (c.x + 4.0f, c.y - 3.0f);
            g.setColour (juce::Colour (accent));
            g.strokePath (tick, lineStroke);
        }
    }

    paintPlayButton (g);

    {
        const auto c = dragArea.toFloat().getCentre();
        g.setColour (juce::Colour (labelText));
        // Two columns and three rows of dots 6 pixels apart, centred on the area; the final 2
        // turns each dot's centre into its top left corner.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j)
                g.fillEllipse (c.x - 3.0f + 6.0f * (float) i - 2.0f, c.y - 6.0f + 6.0f * (float) j - 2.0f, 4.0f, 4.0f);
    }

    {
        const auto c = deleteArea.toFloat().getCentre();
        // The icon is drawn in units of a quarter of the shorter side, so all its parts scale
        // together with the area.
        const auto u = (float) juce::jmin (deleteArea.getWidth(), deleteArea.getHeight()) / 4.0f;
        g.setColour (juce::Colour (deleteHovered ? accent : dimIcon));
        g.drawLine (c.x - 0.75f * u, c.y - 0.7f * u, c.x + 0.75f * u, c.y - 0.7f * u, 1.2f);
        g.drawRect (juce::Rectangle<float> (c.x - 0.2f * u, c.y - 0.95f * u, 0.4f * u, 0.25f * u), 1.2f);
        g.drawRoundedRectangle (c.x - 0.6f * u, c.y - 0.7f * u, 1.2f * u, 1.4f * u, 0.1f * u, 1.2f);
        for (const auto dx : { -0.25f, 0.0f, 0.25f })
            g.drawLine (c.x + dx * u, c.y - 0.4f * u, c.x + dx * u, c.y + 0.5f * u, 1.2f);
    }

    {
        const auto c = favouriteArea.toFloat().getCentre();
        const auto outer = 0.35f * (float) juce::jmin (favouriteArea.getWidth(), favouriteArea.getHeight());
        juce::Path star;
        star.addStar (c, 5, outer * 0.4f, outer, 0.0f);
        // The favourite colour takes precedence over the hover colour.
        g.setColour (juce::Colour (favourite ? 0xffffd700 : (favouriteHovered ? labelText : dimIcon)));
        g.fillPath (star);
    }

    {
        const juce::Font font (13.0f);
        g.setFont (font);
        const auto type = shownType (generation->transformationType);
        // Rounded up so that a fraction of a pixel doesn't shorten the text, and capped at the
        // title area so that a long type is cut with an ellipsis. The file name gets the rest,
        // after a gap of 4.
        const auto typeWidth = juce::jmin (titleArea.getWidth(), (int) std::ceil (font.getStringWidthFloat (type)));
        g.setColour (juce::Colour (accent));
        g.drawText (type, titleArea.withWidth (typeWidth), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (valueText));
        g.drawText (juce::String::fromUTF8 ("\xc2\xb7 ") + generation->filename,
                    titleArea.withTrimmedLeft (typeWidth + 4), juce::Justification::centredLeft, true);
    }

    if (expanded)
        paintDetails (g);
}

bool GenerationRowComponent::isTitleCut() const
{
    if (generation == nullptr)
        return false;
    const juce::Font font (13.0f);
    const auto typeWidth = font.getStringWidthFloat (generation->transformationType);
    const auto nameWidth = font.getStringWidthFloat (juce::String::fromUTF8 ("\xc2\xb7 ") + generation->filename);
    const auto shownTypeWidth = juce::jmin ((float) titleArea.getWidth(), std::ceil (typeWidth));
    return typeWidth > (float) titleArea.getWidth() || nameWidth > (float) titleArea.getWidth() - shownTypeWidth - 4.0f;
}

void GenerationRowComponent::paintPlayButton (juce::Graphics& g) const
{
    auto& processor = owner.getProcessor();
    const auto liveMode = processor.isLiveModeEnabled();
    const auto area = playArea.toFloat();
    const auto c = area.getCentre();
    const auto r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;

    auto base = juce::Colour (0xff2a2a2a);
    if (liveMode)
        base = base.interpolatedWith (juce::Colour (0xff3d85c6), 0.45f);

    // In live mode the clip's id decides, otherwise the row's index. It is asked at paint time and
    // doesn't use the cached playing flag.
    const bool active = liveMode ? processor.isLiveClip (generationId) : rowIndex == owner.getActiveRowIndex();

    g.setGradientFill (juce::ColourGradient (base.brighter (0.1f), c.x, c.y - r, base.darker (0.1f), c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour (liveMode ? juce::Colour (0xb23d85c6) : juce::Colour (0x4cffffff));
    g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.0f);

    const auto s = 0.6f * r;
    if (active)
    {
        // As the phase goes from 0 to 1, the ring's opacity rises from 0.25 to 0.75 and its edge
        // moves inwards by 1.5 pixels.
        const auto p = pulsePhase;
        g.setColour (juce::Colour (accent).withAlpha (juce::jlimit (0.0f, 1.0f, 0.5f * p + 0.25f)));
        g.drawEllipse (c.x - r + 1.5f * p, c.y - r + 1.5f * p, 2.0f * r - 3.0f * p, 2.0f * r - 3.0f * p, 2.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (c.x - s / 2.0f, c.y - s / 2.0f, s, s);
    }
    else
    {
        juce::Path triangle;
        // Reaches 0.3 s to the left and 0.7 s to the right, which puts the triangle's centre of
        // gravity almost on the centre of the circle.
        triangle.addTriangle (c.x - 0.3f * s, c.y - s / 2.0f, c.x - 0.3f * s, c.y + s / 2.0f, c.x + 0.7f * s, c.y);
        g.setColour (juce::Colour (accent));
        g.fillPath (triangle);
    }
}

// The one source for the painted details and for both getters, so text and order agree between
// them. The algorithm and notes lines are present for every generation; the rest depends on its
// parameters.
std::vector<GenerationRowComponent::DetailLine> GenerationRowComponent::buildDetailLines() const
{
    std::vector<DetailLine> lines;
    if (generation == nullptr)
        return lines;

    lines.push_back ({ "Algorithm:", generation->transformationType.isEmpty() ? juce::String ("N/A") : shownType (generation->transformationType), accent });

    // Constructing a String from an int gives its decimal digits, to which the pitch range and
    // bars are appended.
    juce::String notes (noteCount);
    if (noteCount > 0)
        notes << " (" << midiNoteName (minPitch) << "-" << midiNoteName (maxPitch) << ")";
    // 240 is 60 seconds times four beats: 8 seconds at 120 bpm make 120 * 8 / 240 = 4 bars.
    const auto bars = tempoOrDefault (generation->generationTempo) * durationSeconds / 240.0;
    const auto barsText = juce::String (bars, 1);
    // The plural is chosen from the rounded text, so 1.04 bars reads "1.0 bar" and 0.5 reads "0.5
    // bars".
    notes << "  " << barsText << " bar" << (barsText == "1.0" ? "" : "s");
    lines.push_back ({ "Notes:", notes, valueText });

    const auto& params = generation->parameters;
    if (params.isObject() && generation->algorithmName.isNotEmpty())
    {
        for (const auto& row : parameterKeyTable())
        {
            if (generation->algorithmName != row.algorithmId)
                continue;

            for (const auto& [key, caption] : row.keys)
            {
                const juce::Identifier id (key);
                // A parameter that wasn't stored with the clip is left out instead of being shown
                // blank.
                if (params.hasProperty (id))
                    lines.push_back ({ caption, params[id].toString(), valueText });
            }
        }
    }
    else if (params.isObject() && generation->algorithmName.isEmpty())
    {
        // The cast to int drops the fraction, so 72.9 is shown as 72%.
        if (params.hasProperty ("boldness"))
            lines.push_back ({ "Boldness:", juce::String ((int) (double) params["boldness"]) + "%", valueText });

        if (params.hasProperty ("prompt"))
        {
            auto prompt = params["prompt"].toString();
            // A prompt of exactly 30 characters stays whole; a longer one becomes its first 30
            // plus three dots.
            if (prompt.length() > 30)
                prompt = prompt.substring (0, 30) + "...";
            lines.push_back ({ "Prompt:", prompt, valueText });
        }
    }

    return lines;
}

// Keyed by label, so a repeated label would keep only its last value, whereas getDetailLabels
// lists every line in display order.
juce::StringPairArray GenerationRowComponent::getDetailLines() const
{
    juce::StringPairArray pairs;
    for (const auto& line : buildDetailLines())
        pairs.set (line.label, line.value);
    return pairs;
}

juce::StringArray GenerationRowComponent::getDetailLabels() const
{
    juce::StringArray labels;
    for (const auto& line : buildDetailLines())
        labels.add (line.label);
    return labels;
}

void GenerationRowComponent::paintDetails (juce::Graphics& g) const
{
    // Has to be the same half as in resized(), since the box sits beneath the buttons: they end at
    // y 92, it starts at 95, and both finish at 2 * h - 20.
    const auto h = getWidth() / 2;

    g.setColour (juce::Colour (0xff242424));
    g.fillRect (0, collapsedHeight, getWidth(), juce::jmax (0, getHeight() - collapsedHeight));
    g.setColour (juce::Colour (0xff3a3a3a));
    g.fillRect (0, collapsedHeight, getWidth(), 1);

    const juce::Rectangle<float> box ((float) (h + 10), 95.0f, (float) (h - 30), 130.0f);
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0xff444444));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    const juce::Font font (13.0f);
    g.setFont (font);
    const auto lines = buildDetailLines();

    // The label column grows to the longest label (a parameter's name may be long), the values
    // keep at least half the box.
    auto labelWidth = 95;
    for (const auto& line : lines)
        labelWidth = juce::jmax (labelWidth, (int) std::ceil (font.getStringWidthFloat (line.label)) + 2);
    // At a width of 800, h is 400 and the cap is 178, so a label needing 202 pixels is cut to 178
    // and its value gets 400 - 57 - 178 = 165. In narrow rows the 95 wins over the cap.
    labelWidth = juce::jmin (labelWidth, juce::jmax (95, (h - 44) / 2));

    // Starts 12 pixels inside the box. With at most three parameters there are five lines, ending
    // at 107 + 5 * 18 = 197, and the box reaches to 225; a seventh line would run over its edge.
    int y = 107;
    for (const auto& line : lines)
    {
        g.setColour (juce::Colour (labelText));
        g.drawText (line.label, h + 22, y, labelWidth, 18, juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (line.valueColour));
        g.drawText (line.value, h + 25 + labelWidth, y, juce::jmax (20, h - 57 - labelWidth), 18, juce::Justification::centredLeft, true);
        y += 18;
    }
}
