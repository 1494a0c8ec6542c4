#pragma once

#include "ui/generations/ChordLaneSegment.h"
#include "ui/generations/CommonWidgets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class MelvantaAudioProcessor;

/** One MIDI take drawn as note bars over a vertical piano keyboard, with a bar ruler, a loop
    region, an optional chord lane, a playhead and a small toolbar.

    Two kinds exist: the left panel's input roll (recorded, loaded or transcribed input, the live
    recording view, file drops) and one generation roll inside every generation row (follows that
    generation's playback and sets its loop region). The loop region decides what the roll hands
    on (getLoopRegionMidi): algorithm input, chord detection, drag-out, a generation's loop.

    The source MIDI is kept unchanged; notes are rebuilt from it, so deletions are only marks that
    can be undone. Time maps to x through the zoom (pixels per second) in the normal view, and
    through a moving window in the live recording view.

    Note editing (selection, audition, deletion, undo, keys) lives in PianoRollEditing.cpp, files
    (drops, the Load chooser, drag-out) in PianoRollFiles.cpp. A MIDI file is refused (with a
    message through onFileProblem, the take untouched) when it cannot be read, has no notes, or
    has a time format without ticks per quarter note. Only the input roll takes audio files, and
    only in the effect build.

    Message thread only. The processor is not owned; without one the roll cannot audition, import
    audio or follow playback, and everything else works. The content is repainted from a 16 ms
    timer only when the playhead moved by more than 0.001 or playback stopped.
*/
class PianoRoll : public juce::Component,
                  public juce::FileDragAndDropTarget,
                  public juce::Timer
{
public:
    /** One note as the roll keeps it; addressed by its index in getNotes(). */
    struct Note
    {
        int pitch = 60;                 // 0..127
        int channel = 1;                // 1..16
        double startSeconds = 0.0;      // from the start of the take
        double durationSeconds = 0.0;   // always above 0
        int velocity = 100;             // 1..127
    };

    /** The scrolled canvas inside the roll's viewport: grid, loop region, chords, notes and
        playhead, and the mouse handling of the ruler, the loop handles and the chord lane. */
    class PianoRollContent : public juce::Component,
                             public juce::SettableTooltipClient
    {
    public:
        explicit PianoRollContent (PianoRoll& owner);

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        PianoRoll& roll;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollContent)
    };

    PianoRoll();
    ~PianoRoll() override;

    //==============================================================================
    // Configuration, set by the owner before use.

    void setProcessor (MelvantaAudioProcessor* newProcessor) noexcept { processor = newProcessor; }
    MelvantaAudioProcessor* getProcessor() const noexcept { return processor; }

    /** Offers or hides the Load and History buttons (a generation roll hides both). */
    void setShowLoadHistory (bool shouldShow);

    /** Receiver slot passed with every audition (-1: the generator's own output). */
    void setPreviewSlot (int slot) noexcept { previewSlot = slot; }
    int getPreviewSlot() const noexcept { return previewSlot; }

    /** Whether the chords button may appear (a generation row turns it off for band generations). */
    bool chordLaneEnabled = true;
    /** This roll shows a generation: its playhead follows generation playback, not the input. */
    bool isGenerationRoll = false;
    /** The input audio waveform may be drawn. */
    bool showWaveform = true;

    //==============================================================================
    // Callbacks, empty until the owner sets them.

    /** A MIDI file was loaded by drop or chooser: the buffer and the file name without folder or
        extension. */
    std::function<void (const juce::MidiBuffer&, const juce::String&)> onMidiFileLoaded;
    /** The chords button was clicked while the lane is empty, or double-clicked. */
    std::function<void()> onChordDetectRequested;
    /** The user changed the loop region, or notes were deleted, restored or reset. */
    std::function<void()> onLoopRegionChanged;
    /** The History button was clicked. */
    std::function<void()> onHistoryButtonClicked;

    /** A dropped or chosen file was refused: a title and a message for the user. Shows an
        asynchronous warning box unless the owner replaces it. */
    std::function<void (const juce::String& title, const juce::String& message)> onFileProblem;
    /** When set, the Load button calls this with the chooser's callback instead of opening a
        juce::FileChooser (an empty file means cancelled). */
    std::function<void (std::function<void (const juce::File&)>)> launchFileChooserForTesting;
    /** When set, a drag-out hands its file list here instead of to the host. */
    std::function<void (const juce::StringArray&)> performExternalDrag;

    void setOnLoopRegionChanged (std::function<void()> callback) { onLoopRegionChanged = std::move (callback); }
    void setHistoryButtonCallback (std::function<void()> callback) { onHistoryButtonClicked = std::move (callback); }

    //==============================================================================
    // The take

    /** Loads a take at sample positions of sampleRate. Clears selection, deletions and undo; sets
        the pitch range to the notes' range widened by 3 (48..84 without notes). Outside the live
        view the loop becomes [0, length] (or [0, 4] while the length is unknown) and the zoom fits
        the length. A length of 0 or less means unknown: the last event's position stands (with no
        events, the previous length). A bpm of 0 or less becomes 120. Starts the 16 ms timer. */
    void setMidiData (const juce::MidiBuffer& midi, double sampleRate, double lengthSeconds, double bpm);

    const juce::Array<Note>& getNotes() const noexcept { return notes; }
    const juce::MidiBuffer& getSourceMidi() const noexcept { return sourceMidi; }
    double getLengthSeconds() const noexcept { return lengthSeconds; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getBpm() const noexcept { return bpm; }

    //==============================================================================
    // View

    void zoomIn();
    void zoomOut();
    /** Fits the whole length into the viewport; deferred until the viewport is wider than 20 px. */
    void zoomToFit();
    void toggleFold();

    double getPixelsPerSecond() const noexcept { return pixelsPerSecond; }
    bool isFitPending() const noexcept { return pendingFit; }
    bool isFolded() const noexcept { return folded; }
    int getLowestPitch() const noexcept { return lowestPitch; }
    int getHighestPitch() const noexcept { return highestPitch; }

    /** Rows shown: the fold list's size when folded, else highest − lowest + 1. */
    int getRowCount() const noexcept;
    /** The row of a pitch (0 at the top), or -1 when it has none (folded and absent). */
    int getRowForPitch (int pitch) const noexcept;
    /** The pitch shown in a row, or -1 outside the rows. */
    int getPitchForRow (int row) const noexcept;
    /** Row height of the content's note area ((content height − 14) / rows). */
    float getRowHeight() const noexcept;

    /** Content x of a time and back: t × pixels per second, or through the live window. 0 when
        the scale is not above 0. */
    float timeToX (double seconds) const noexcept;
    double xToTime (float x) const noexcept;

    /** The time range the content shows: [0, length] or the live window. */
    juce::Range<double> getVisibleTimeRange() const noexcept;

    PianoRollContent& getContent() noexcept { return content; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** The toolbar buttons, for the owner's tests and layout checks. */
    juce::TextButton& getZoomInButton() noexcept { return zoomInButton; }
    juce::TextButton& getZoomOutButton() noexcept { return zoomOutButton; }
    juce::TextButton& getFoldButton() noexcept { return foldButton; }
    DragHandleButton& getDragHandle() noexcept { return dragHandle; }
    IconButton& getLoadButton() noexcept { return loadButton; }
    IconButton& getResetButton() noexcept { return resetButton; }
    IconButton& getUndoButton() noexcept { return undoButton; }
    IconButton& getHistoryButton() noexcept { return historyButton; }
    IconButton& getChordsButton() noexcept { return chordsButton; }

    //==============================================================================
    // Loop region

    /** The notes whose start lies in [loop start − 0.0001, loop end), deleted notes skipped, as
        note-on/note-off pairs at sample positions re-based to the loop start, note-offs clipped
        at the loop end. */
    juce::MidiBuffer getLoopRegionMidi() const;

    /** Stores the region and repaints; does not call onLoopRegionChanged. */
    void setLoopRegion (double startSeconds, double endSeconds);
    std::pair<double, double> getLoopRegion() const noexcept { return { loopStart, loopEnd }; }
    double getLoopStart() const noexcept { return loopStart; }
    double getLoopEnd() const noexcept { return loopEnd; }

    /** [0, length] when the length is above 0; calls onLoopRegionChanged. */
    void resetLoopToFullLength();

    /** Moves the start (or the end) handle by beats at the host tempo, keeping 0.25 s between
        them and the region inside [0, length]; calls onLoopRegionChanged. */
    void nudgeLoopHandle (bool startHandle, double beats);

    /** t snapped to the nearest 1/8, 1/4, 1/2 or whole beat at the host tempo (120 without a
        processor) when that lies strictly within 0.1 beat; t itself when not enabled. */
    double snapToGrid (double t, bool enabled) const;

    //==============================================================================
    // Chord lane

    void setChordSegments (const std::vector<ChordLaneSegment>& segments);
    void clearChordSegments();
    bool hasChordSegments() const noexcept { return ! chordSegments.empty(); }
    const std::vector<ChordLaneSegment>& getChordSegments() const noexcept { return chordSegments; }
    bool areChordsShown() const noexcept { return chordsShown; }

    /** Fills the lane from the loop region when it reads as a chord progression; clears it
        otherwise (and logs why at DEBUG). */
    void detectChordSegments();

    /** The boundary (index of the segment on its left) within 6 px of content x, or -1. */
    int findChordBoundaryAt (float x) const;

    //==============================================================================
    // Playback, recording, transcription

    /** Follows the generation with this id (empty: whatever the generation engine plays); starts
        the 16 ms timer. */
    void startPlaybackTracking (const juce::String& generationId);
    void stopPlaybackTracking();
    float getPlayhead() const noexcept { return playhead; }

    /** The live recording view: an eight-bar window at the host tempo showing the newest part of
        the take that the owner keeps feeding through setMidiData. */
    void startRecording();
    /** Leaves the live view, resets the loop to the whole take and fits the zoom. */
    void stopRecording();
    bool isLiveView() const noexcept { return liveView; }
    double getViewStart() const noexcept { return viewStartSeconds; }
    double getViewDuration() const noexcept { return viewDurationSeconds; }

    /** While set the roll shows "Transcribing audio..."; the owner clears it when the
        transcription of a dropped audio file ends. */
    void setTranscribing (bool isTranscribingNow);
    bool isTranscribing() const noexcept { return transcribing; }

    /** The tip shown while the roll is empty, and the list it is drawn from. */
    const juce::String& getIdleTip() const noexcept { return idleTip; }
    static const juce::StringArray& getIdleTips();

    //==============================================================================
    // Note editing (PianoRollEditing.cpp). Indices are those of getNotes().

    /** Ignored outside the notes; without add the selection is emptied first. */
    void selectNote (int index, bool add);
    /** Selects the notes (not deleted) whose start and row centre lie in the rectangle of the
        two content points; without additive the selection is emptied first. */
    void selectNotesInRect (juce::Point<float> a, juce::Point<float> b, bool additive);
    void selectAllNotes();
    void clearSelection();
    /** Marks the selection deleted; the batch becomes the one undoLastDeletion restores. */
    void deleteSelectedNotes();
    void undoLastDeletion();
    void resetDeletedNotes();

    /** The note (not deleted, drawn on top) under a content point, at least 4 px wide; -1. */
    int findNoteAt (juce::Point<float> position) const;
    /** The same scan with 2 px and deleted notes included: the note a tooltip names. */
    std::optional<Note> findNoteForTooltip (juce::Point<float> position) const;
    /** A drawn note's rectangle in content coordinates; empty when deleted or without a row. */
    juce::Rectangle<int> getNoteBounds (int index) const;
    /** The pitch of the keyboard key at a point of the roll, or -1 outside the keys. */
    int keyAtRollPosition (juce::Point<int> position) const;

    bool isNoteSelected (int index) const { return selection.count (index) > 0; }
    bool isNoteDeleted (int index) const { return deletedNotes.count (index) > 0; }
    const std::set<int>& getSelection() const noexcept { return selection; }
    const std::set<int>& getDeletedNotes() const noexcept { return deletedNotes; }
    bool hasDeletionToUndo() const noexcept { return ! lastDeletion.isEmpty(); }
    int getLastClickedNote() const noexcept { return lastClickedNote; }
    int getPreviewedNote() const noexcept { return previewedNote; }
    int getPressedKey() const noexcept { return pressedKey; }
    bool isMarqueeActive() const noexcept { return marqueeActive; }

    //==============================================================================
    // Files (PianoRollFiles.cpp)

    void showLoadFileChooser();
    /** Writes the loop region as "melvanta_loop_export.mid" into a fresh folder of the private
        temporary folder and drags it out. Returns the file, or an empty one when nothing was
        dragged. */
    juce::File dragLoopToHost();
    /** Whether this roll takes audio files at all (input roll, effect build, with a processor). */
    bool acceptsAudioFiles() const;
    bool isDragOver() const noexcept { return dragOver; }
    const juce::String& getDragFileName() const noexcept { return dragFileName; }

    static constexpr const char* loopExportFileName = "melvanta_loop_export.mid";

    //==============================================================================
    // juce::Component, juce::FileDragAndDropTarget, juce::Timer

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** The drop and transcription overlays, which cover the scrolled content too. */
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    static constexpr int toolbarHeight = 32;
    static constexpr int keyboardWidth = 45;
    static constexpr int rulerHeight = 14;
    static constexpr double minLoopSeconds = 0.25;
    static constexpr double maxPixelsPerSecond = 200.0;

private:
    friend class PianoRollContent;

    struct LoopHandleHit
    {
        bool nearStart = false, nearEnd = false;
    };

    void rebuildNotes();
    void updateContentSize();
    void layoutToolbar (int width);
    void notifyLoopRegionChanged();
    double getHostTempo() const noexcept;
    double getLoopDragUpperBound() const noexcept;

    // Painting (PianoRollKeyboard.cpp, PianoRollPainting.cpp).
    void paintFullKeyboard (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintCompactKeyboard (juce::Graphics& g, juce::Rectangle<int> area) const;
    void paintContent (juce::Graphics& g) const;
    void paintGrid (juce::Graphics& g, int width, int height) const;
    void paintLoopRuler (juce::Graphics& g, int width, int height) const;
    void paintChordBackgrounds (juce::Graphics& g, int height) const;
    void paintNotes (juce::Graphics& g) const;
    void paintChordBoundariesAndLabels (juce::Graphics& g, int height) const;
    void paintLoopHandles (juce::Graphics& g, int width) const;
    void paintIdleTip (juce::Graphics& g, int width, int height) const;
    void paintRecordingLine (juce::Graphics& g, int height) const;
    void paintPlayhead (juce::Graphics& g, float position, bool inputEngineLooping) const;
    /** The playhead position paint draws (recomputed from the processor), and whether the input
        engine plays a loop region. */
    float computeDrawnPlayhead (bool& inputEngineLooping) const;

    // Loop region and chord lane mouse handling (PianoRollLoop.cpp, PianoRollChordLane.cpp).
    LoopHandleHit hitTestLoopHandles (float x, float y) const;
    void contentMouseMove (const juce::MouseEvent& e);
    void contentMouseDown (const juce::MouseEvent& e);
    void contentMouseDrag (const juce::MouseEvent& e);
    void contentMouseUp (const juce::MouseEvent& e);
    void contentMouseDoubleClick (const juce::MouseEvent& e);
    void dragLoop (const juce::MouseEvent& e);
    void dragChordBoundary (float x);
    bool mergeOrSplitChordAt (float x);
    /** "Cmaj[0.0-2.0s] | Am[2.0-4.0s]": a boundary's two chords as the chord-edit logs give them. */
    juce::String describeChordPair (size_t leftIndex) const;
    void chordsButtonClicked();
    void chordsButtonDoubleClicked();

    // Hooks of note editing (PianoRollEditing.cpp).
    void noteAreaMouseDown (const juce::MouseEvent& e);
    void noteAreaMouseDrag (const juce::MouseEvent& e);
    void noteAreaMouseUp (const juce::MouseEvent& e);
    juce::String noteTooltipAt (juce::Point<float> position) const;
    bool isNoteUnderMouse (juce::Point<float> position) const;
    int rowAtContentY (float y) const noexcept;
    int scanNotesAt (juce::Point<float> position, float minWidth, bool skipDeleted) const;
    bool isAcceptedFileName (const juce::String& path) const;
    void reportFileProblem (const juce::String& title, const juce::String& message);
    bool editingKeyPressed (const juce::KeyPress& key);
    void keyboardMouseDown (const juce::MouseEvent& e);

    MelvantaAudioProcessor* processor = nullptr;

    // The take.
    juce::MidiBuffer sourceMidi;
    double sampleRate = 44100.0;
    double bpm = 120.0;
    double lengthSeconds = 0.0;
    double givenLengthSeconds = 0.0;
    juce::Array<Note> notes;

    // View.
    int lowestPitch = 48, highestPitch = 84;
    bool folded = false;
    juce::Array<int> foldList;
    double pixelsPerSecond = 50.0;
    bool pendingFit = false;
    bool liveView = false;
    double viewStartSeconds = 0.0, viewDurationSeconds = 16.0;

    // Loop region.
    double loopStart = 0.0, loopEnd = 4.0;
    int loopDragMode = 0;   // 0 none, 1 start (or whole region), 2 end
    bool movingWholeRegion = false;
    double dragOriginStart = 0.0, dragGrabTime = 0.0;

    // Editing state (kept here because painting and the loop region read it).
    std::set<int> selection, deletedNotes;
    juce::Array<int> lastDeletion;
    int lastClickedNote = -1;
    int previewedNote = -1;
    juce::uint32 previewTimeMs = 0;
    int pressedKey = -1;
    int previewSlot = -1;
    bool marqueeActive = false;
    juce::Point<float> marqueeStart, marqueeCurrent;

    // Chord lane.
    std::vector<ChordLaneSegment> chordSegments;
    bool chordsShown = false;
    int hoveredBoundary = -1, draggedBoundary = -1;

    bool showLoadHistory = true;
    juce::String trackedGenerationId;
    float playhead = -1.0f;
    bool dragOver = false;
    juce::String dragFileName;
    bool transcribing = false;
    juce::String idleTip;
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::TextButton zoomInButton { "+" }, zoomOutButton { "-" }, foldButton { "Fold" };
    DragHandleButton dragHandle;
    IconButton loadButton, resetButton, undoButton, historyButton, chordsButton;
    PianoRollContent content { *this };
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRoll)
};
