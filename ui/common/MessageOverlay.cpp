/*
 * Puts message boxes inside a window and sees them through to their answer. A message goes either
 * to the redirect handler, which answers at once, or into an overlay added to the top-level
 * component, whose size it follows. Each change of size lays out the box, and painting relies on
 * that stored layout. A button or key ends in close(), which detaches the overlay, schedules its
 * deletion and then reports the answer. A shown overlay owns itself: it is deleted either after
 * closing or together with its window.
 */
#include "ui/common/MessageOverlay.h"

#include "core/PluginLogger.h"
#include "ui/common/Palette.h"

using namespace Palette;

namespace
{
    // One handler for the whole process; while it is empty, messages go to the screen. It has no
    // lock, so it must be touched on the message thread alone.
    std::function<int (const MessageOverlay::Message&)> redirect;

    constexpr int margin = 12;   // between the box and the window's edge
    constexpr int padding = 18;
    constexpr int iconSize = 40;
    constexpr int iconGap = 14;
    constexpr int buttonHeight = 28;
    constexpr int buttonGap = 8;
    constexpr int widestBox = 460;
    constexpr int narrowestBox = 300;
}

void paintAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> square)
{
    // An empty square would give a font and corners of size zero, so there is nothing to draw.
    if (type == juce::MessageBoxIconType::NoIcon || square.isEmpty())
        return;

    juce::Path icon;
    char character = 'i';
    // The alpha of 0x66 makes information and question icons 40 percent opaque; a warning replaces
    // this colour.
    auto colour = juce::Colour (0x66ff8c00);

    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        character = '!';
        colour = juce::Colour (argb::accent);
        icon.addTriangle (square.getCentreX(), square.getY(), square.getRight(), square.getBottom(), square.getX(),
                          square.getBottom());
        icon = icon.createPathWithRoundedCorners (square.getWidth() / 26.0f);
    }
    else
    {
        character = type == juce::MessageBoxIconType::QuestionIcon ? '?' : 'i';
        icon.addEllipse (square);
    }

    // The character is cut out of the shape.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (square.getHeight() * 0.9f, juce::Font::bold),
                          juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), square.getX(),
                          square.getY(), square.getWidth(), square.getHeight(), juce::Justification::centred, false);
    glyphs.createPath (icon);
    // Shape and character share one path. With the even-odd rule an area inside both counts as
    // outside, which makes the hole; the non-zero rule could fill it, depending on the direction
    // of the outlines.
    icon.setUsingNonZeroWinding (false);

    g.setColour (colour);
    g.fillPath (icon);
}

//==============================================================================
MessageOverlay::ScopedRedirect::ScopedRedirect (std::function<int (const Message&)> handler)
    : previous (std::move (redirect))
{
    // The earlier handler waits in previous and comes back on destruction, so redirects can be
    // nested but must end in reverse order of creation.
    redirect = std::move (handler);
}

MessageOverlay::ScopedRedirect::~ScopedRedirect()
{
    redirect = std::move (previous);
}

// With a redirect, onClosed has already run when this returns; on screen it runs later, from
// close(). Callers must cope with both orders.
void MessageOverlay::show (juce::Component& over, Message message)
{
    if (redirect)
    {
        const auto button = redirect (message);
        if (message.onClosed)
            message.onClosed (button);
        return;
    }

    // Line breaks in the text become bars to keep it on one log line. This has to come before the
    // message is moved into the overlay.
    PluginLogger::getInstance().info ("Message shown: " + message.title + ": "
                                      + message.text.replaceCharacters ("\n", "|"));
    auto* topLevel = over.getTopLevelComponent();
    auto* overlay = new MessageOverlay (std::move (message));
    // Adding a child does not hand over ownership: the overlay lives until close() or
    // componentBeingDeleted() deletes it.
    topLevel->addAndMakeVisible (overlay);
    // Being added does not trigger this callback, so it is called by hand to set the first bounds
    // and start watching the window.
    overlay->parentSizeChanged();
    // Also takes the keyboard focus, without which Return and Escape would not reach keyPressed().
    overlay->toFront (true);
}

void MessageOverlay::showWarning (juce::Component& over, const juce::String& title, const juce::String& text,
                                  std::function<void()> onClosed)
{
    Message message;
    message.title = title;
    message.text = text;
    // Drops the button number. An empty callback is left unwrapped, since calling it through the
    // lambda would throw.
    if (onClosed)
        message.onClosed = [onClosed] (int) { onClosed(); };
    show (over, std::move (message));
}

MessageOverlay* MessageOverlay::findShowing (juce::Component& topLevel)
{
    // Children are ordered back to front, so counting down finds the topmost message first. Direct
    // children are enough, as show() adds overlays there.
    for (int i = topLevel.getNumChildComponents(); --i >= 0;)
        if (auto* overlay = dynamic_cast<MessageOverlay*> (topLevel.getChildComponent (i)); overlay != nullptr && ! overlay->closed)
            return overlay;
    return nullptr;
}

//==============================================================================
MessageOverlay::MessageOverlay (Message m)
    : message (std::move (m))
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (true);
    setTitle (message.title);

    // A message without buttons could not be closed by a click, so it gets one.
    if (message.buttons.isEmpty())
        message.buttons.add ("OK");

    for (int i = 0; i < message.buttons.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (message.buttons[i]));
        button->onClick = [this, i] { close (i + 1); };
        // Keeps the focus on the overlay after a press on a button, so that keyPressed() goes on
        // handling the keys.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }
}

MessageOverlay::~MessageOverlay()
{
    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);
}

void MessageOverlay::close (int button)
{
    // The overlay outlives this call until the posted deletion runs; a second click or key in
    // between must not report another answer.
    if (closed)
        return;
    closed = true;

    PluginLogger::getInstance().info ("Message closed: " + message.title + " (button " + juce::String (button) + ")");
    // Taken out of the message so that the callback survives even if the overlay is deleted while
    // it runs.
    auto onClosed = std::move (message.onClosed);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // Deleted later: the click that closes the box is still running inside one of its buttons.
    juce::Component::SafePointer<MessageOverlay> self (this);
    // If the window is destroyed before this runs, the overlay has gone with it; the pointer is
    // then null and the delete does nothing.
    juce::MessageManager::callAsync ([self] { delete self.getComponent(); });

    // Comes last and uses locals alone, because the callback may destroy the window and this
    // overlay with it.
    if (onClosed)
        onClosed (button);
}

void MessageOverlay::componentBeingDeleted (juce::Component& component)
{
    // The window goes, and its message with it.
    component.removeComponentListener (this);
    // Cleared so that the destructor does not unregister again. On this path onClosed is dropped
    // without being called.
    watchedParent = nullptr;
    delete this;
}

void MessageOverlay::parentSizeChanged()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // The listener moves along with the parent, so exactly the window now holding the overlay can
    // take it down.
    if (watchedParent != parent)
    {
        if (watchedParent != nullptr)
            watchedParent->removeComponentListener (this);
        watchedParent = parent;
        parent->addComponentListener (this);
    }

    setBounds (parent->getLocalBounds());
}

juce::AttributedString MessageOverlay::makeText() const
{
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    // The line break is added just when a text follows, so a title alone does not gain an empty
    // line.
    if (message.title.isNotEmpty())
        text.append (message.title + (message.text.isNotEmpty() ? "\n" : ""), juce::Font (15.0f, juce::Font::bold),
                     juce::Colour (argb::primaryText));
    text.append (message.text, juce::Font (14.0f), juce::Colour (argb::primaryText));
    return text;
}

void MessageOverlay::resized()
{
    const auto area = getLocalBounds().reduced (margin);
    const bool hasIcon = message.icon != juce::MessageBoxIconType::NoIcon;
    const auto iconColumn = hasIcon ? iconSize + iconGap : 0;

    // As wide as the longest line wants, within the window.
    const auto text = makeText();
    // At this huge width lines break practically just at their own line breaks, which gives the
    // natural width of the longest one.
    juce::TextLayout oneLine;
    oneLine.createLayout (text, 100000.0f);
    int longestLine = 0;
    for (int i = 0; i < oneLine.getNumLines(); ++i)
        longestLine = juce::jmax (longestLine, (int) std::ceil (oneLine.getLine (i).getLineBoundsX().getLength()));

    int buttonsWidth = 0;
    for (auto* button : buttons)
        buttonsWidth += juce::jmax (80, button->getBestWidthForHeight (buttonHeight) + 16) + buttonGap;

    // A longest line of 250 with an icon wants 250 + 54 + 36 + 2 = 342, leaving 252 for the text;
    // the 2 spare pixels keep rounding from wrapping it. A line of 600 is held to a box of 460 and
    // wraps at 370. A narrow window overrides even the minimum of 300.
    const auto wanted = juce::jmax (narrowestBox, buttonsWidth + 2 * padding, longestLine + iconColumn + 2 * padding + 2);
    const auto boxWidth = juce::jmin (area.getWidth(), juce::jmin (widestBox, wanted));
    const auto textWidth = juce::jmax (1, boxWidth - 2 * padding - iconColumn);

    textLayout.createLayout (text, (float) textWidth);
    const auto textHeight = (int) std::ceil (textLayout.getHeight());
    const auto contentHeight = juce::jmax (hasIcon ? iconSize : 0, textHeight);
    // Text 34 high beside an icon gives 18 + 40 + 18 + 28 + 18 = 122. In a low window the height
    // is cut to fit.
    const auto boxHeight = juce::jmin (area.getHeight(), padding + contentHeight + padding + buttonHeight + padding);

    boxBounds = juce::Rectangle<int> (boxWidth, boxHeight).withCentre (area.getCentre());
    auto inside = boxBounds.reduced (padding);
    // The button row is taken first, so in a box that was cut short the text loses room before the
    // buttons do.
    auto buttonRow = inside.removeFromBottom (buttonHeight);
    inside.removeFromBottom (padding);

    iconBounds = hasIcon ? inside.removeFromLeft (iconSize).removeFromTop (iconSize) : juce::Rectangle<int>();
    if (hasIcon)
        inside.removeFromLeft (iconGap);
    textBounds = inside;

    // Filled from the right, so the last button ends at the box's edge and the first stands
    // leftmost.
    for (int i = buttons.size(); --i >= 0;)
    {
        auto* button = buttons[i];
        const auto width = juce::jmin (buttonRow.getWidth(), juce::jmax (80, button->getBestWidthForHeight (buttonHeight) + 16));
        button->setBounds (buttonRow.removeFromRight (width));
        buttonRow.removeFromRight (buttonGap);
    }
}

void MessageOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.45f));

    const auto box = boxBounds.toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (argb::alertTop), 0.0f, box.getY(), juce::Colour (argb::ground),
                                             0.0f, box.getBottom(), false));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (argb::outline));
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);

    paintAlertIcon (g, message.icon, iconBounds.toFloat());

    // Text too tall for a shortened box is clipped here instead of running over the buttons.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (textBounds);
    textLayout.draw (g, textBounds.toFloat());
}

bool MessageOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        close (1);
    else if (key == juce::KeyPress::escapeKey)
        close (buttons.size() > 1 ? 0 : 1);

    // Modal to its window: no key reaches what lies under the box.
    return true;
}

juce::String describeFailure (const juce::String& headline, const juce::StringArray& reasons,
                              const juce::String& whenNoReason)
{
    // Reasons are trimmed before comparison and keep their first order: "Too short", " Too short "
    // and "" give a single line.
    juce::StringArray distinct;
    for (const auto& reason : reasons)
        if (reason.trim().isNotEmpty())
            distinct.addIfNotAlreadyThere (reason.trim());

    // No separator is added here, so whenNoReason must bring its own leading space or line break.
    if (distinct.isEmpty())
        return headline + whenNoReason;
    return headline + "\n" + distinct.joinIntoString ("\n");
}
