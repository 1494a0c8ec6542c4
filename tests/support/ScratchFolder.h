#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder under the test run's scratch root, removed when it goes out of scope. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

private:
    juce::File folder;
};

/** The scratch root of this test run (a private temporary folder). */
juce::File getTestRunRoot();

/** Points the product's data root at a new scratch folder for the life of this object. */
class ScopedDataRoot
{
public:
    ScopedDataRoot();
    ~ScopedDataRoot();

    const juce::File& getRoot() const noexcept { return scratch.get(); }
    juce::File getProductFolder() const { return scratch.get().getChildFile ("Melvanta"); }

private:
    ScratchFolder scratch;
};
