/*
 * Sets the prompt window's title and scale; closing hides it, then deletes it, so it must be
 * created with new.
 */
#include "ui/ai/PromptViewerWindow.h"

PromptViewerWindow::PromptViewerWindow (juce::Component& openerPage)
    : juce::DocumentWindow ("Generated Prompts", juce::Colour (0xff232323), juce::DocumentWindow::allButtons, false),
      scale (juce::jmax (1.0f, juce::Component::getApproximateScaleFactorForComponent (&openerPage)))
{
}

void PromptViewerWindow::closeButtonPressed()
{
    setVisible (false);
    delete this;
}
