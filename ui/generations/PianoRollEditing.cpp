#include "ui/generations/PianoRoll.h"

// The roll's note editing (selection, audition, deletion, undo, the keyboard's audition) and its
// files (drops, the Load chooser, drag-out) plug in here. Until they are written the roll is a
// viewer: a click on a note or a key does nothing, no key is consumed beyond the loop nudges, and
// no file drag is accepted.

void PianoRoll::mouseDown (const juce::MouseEvent& e)
{
    keyboardMouseDown (e);
}

void PianoRoll::mouseUp (const juce::MouseEvent&)
{
    if (pressedKey >= 0)
    {
        pressedKey = -1;
        repaint();
    }
}

void PianoRoll::keyboardMouseDown (const juce::MouseEvent&) {}

void PianoRoll::noteAreaMouseDown (const juce::MouseEvent&) {}
void PianoRoll::noteAreaMouseDrag (const juce::MouseEvent&) {}

void PianoRoll::noteAreaMouseUp (const juce::MouseEvent&)
{
    if (marqueeActive)
    {
        marqueeActive = false;
        content.repaint();
    }
}

juce::String PianoRoll::noteTooltipAt (juce::Point<float>) const { return {}; }
bool PianoRoll::isNoteUnderMouse (juce::Point<float>) const { return false; }
bool PianoRoll::editingKeyPressed (const juce::KeyPress&) { return false; }

void PianoRoll::resetDeletedNotes() {}
void PianoRoll::undoLastDeletion() {}

void PianoRoll::showLoadFileChooser() {}
void PianoRoll::dragLoopToHost() {}

bool PianoRoll::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void PianoRoll::fileDragEnter (const juce::StringArray&, int, int) {}

void PianoRoll::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    dragFileName.clear();
    repaint();
}

void PianoRoll::filesDropped (const juce::StringArray&, int, int)
{
    dragOver = false;
    dragFileName.clear();
    repaint();
}
