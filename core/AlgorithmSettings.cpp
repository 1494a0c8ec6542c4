// Generic accessors of the section algorithms: one object per group (an algorithm id or a panel),
// one value per key. Readers pass their own default; nothing here saves.
#include "core/SettingsManager.h"

namespace
{
    const juce::Identifier algorithmsSection ("algorithms");

    // The group object for writing, created on demand; null when the section or the group exists
    // but is not an object, in which case nothing is stored.
    juce::DynamicObject* groupForWriting (const juce::var& root, const juce::String& group)
    {
        // The pointer reaches the same object the store's document holds, so setting a property
        // through the const root does change the document. It is only borrowed, which is why the
        // callers take the lock before they come here and keep it while they write.
        auto* object = root.getDynamicObject();
        if (object == nullptr)
            return nullptr;
        // Tests for presence, not for type: a section that exists with some other kind of value is
        // left alone here, and the cast below then gives null.
        if (! object->hasProperty (algorithmsSection))
            object->setProperty (algorithmsSection, juce::var (new juce::DynamicObject()));

        auto* section = object->getProperty (algorithmsSection).getDynamicObject();
        if (section == nullptr)
            return nullptr;
        if (! section->hasProperty (group))
            section->setProperty (group, juce::var (new juce::DynamicObject()));
        return section->getProperty (group).getDynamicObject();
    }

    // Walks root, section, group and key, and gives a void var as soon as one level is missing or
    // is not an object. Nothing is created on the way, so reading leaves the document unchanged.
    juce::var valueForReading (const juce::var& root, const juce::String& group, const juce::String& key)
    {
        if (auto* object = root.getDynamicObject())
            if (auto* section = object->getProperty (algorithmsSection).getDynamicObject())
                if (auto* groupObject = section->getProperty (group).getDynamicObject())
                    if (groupObject->hasProperty (key))
                        return groupObject->getProperty (key);
        return {};
    }
}

void SettingsManager::setAlgorithmBool (const juce::String& group, const juce::String& key, bool value)
{
    const juce::ScopedLock sl (lock);
    if (auto* g = groupForWriting (root, group))
        g->setProperty (key, value);
}

bool SettingsManager::getAlgorithmBool (const juce::String& group, const juce::String& key, bool defaultValue)
{
    const juce::ScopedLock sl (lock);
    const auto v = valueForReading (root, group, key);
    // Only a void result selects the default, so a stored false is returned as false even when the
    // caller's default is true.
    return v.isVoid() ? defaultValue : (bool) v;
}

void SettingsManager::setAlgorithmFloat (const juce::String& group, const juce::String& key, float value)
{
    const juce::ScopedLock sl (lock);
    if (auto* g = groupForWriting (root, group))
        g->setProperty (key, (double) value);
}

float SettingsManager::getAlgorithmFloat (const juce::String& group, const juce::String& key, float defaultValue)
{
    const juce::ScopedLock sl (lock);
    const auto v = valueForReading (root, group, key);
    return v.isVoid() ? defaultValue : (float) (double) v;
}

void SettingsManager::setAlgorithmInt (const juce::String& group, const juce::String& key, int value)
{
    const juce::ScopedLock sl (lock);
    if (auto* g = groupForWriting (root, group))
        g->setProperty (key, value);
}

void SettingsManager::saveAlgorithmInt (const juce::String& group, const juce::String& key, int value)
{
    // The setter takes and releases the lock itself, so save() starts without this method holding
    // it. save() runs even when the setter stored nothing.
    setAlgorithmInt (group, key, value);
    save();
}

int SettingsManager::getAlgorithmInt (const juce::String& group, const juce::String& key, int defaultValue)
{
    const juce::ScopedLock sl (lock);
    const auto v = valueForReading (root, group, key);
    return v.isVoid() ? defaultValue : (int) v;
}
