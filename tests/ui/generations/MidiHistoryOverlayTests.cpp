/*
 * Drives the history overlay through its whole life in a parent component: entries are written to
 * the settings store, show() reads them and lays out panel and cards, and synthetic mouse and key
 * events then choose a clip, clear the history or close the overlay. The expected state is read
 * back from the overlay, from the store and from the clip files on disk. Entries are numbered from
 * the oldest, while cards run from the newest, so with three entries card 2 is "Clip 0". Tests
 * that depend on a timeout or on an asynchronous button click run the message loop.
 */
#include "platform/ProductFolders.h"
#include "tests/generator/MessageLoop.h"
#include "tests/support/SettingsFixture.h"
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/MidiHistoryOverlay.h"

#include <gtest/gtest.h>

namespace
{
    // Used both to place the notes and as the rate given to the store, so the two agree: a 0.5 s
    // note ends at sample 22050.
    constexpr double rate = 44100.0;

    /** A scratch history filled through the settings store, and a window-sized parent. */
    class MidiHistoryOverlayTest : public SettingsFixture
    {
    protected:
        void SetUp() override
        {
            SettingsFixture::SetUp();
            start();
            window.setSize (1000, 700);
        }

        /** Adds entries until the history holds n; entry k (oldest first) is one note of pitch
            40 + k named "Clip k". */
        void fillHistory (int n)
        {
            // Only ever adds, so a test that calls it repeatedly must ask for growing counts. The
            // loop ends when the store reports n entries, so n must not exceed what the store
            // keeps. A failed assertion leaves this helper but not the test that called it.
            auto& settings = SettingsManager::getInstance();
            while (settings.getMidiHistory().size() < n)
            {
                const auto k = settings.getMidiHistory().size();
                ASSERT_TRUE (settings.addMidiHistoryEntry (guitest::notesBuffer ({ { 40 + k, 0.0, 0.5 } }, rate), rate, 120.0,
                                                           "Recording", "Clip " + juce::String (k), 0.0, 0.0));
            }
        }

        // Position counts from the newest entry, like the cards: with two entries, history_1.mid
        // belongs to the older one.
        juce::File historyFile (int position) const
        {
            return getProductFolder().getChildFile ("Cache/history/history_" + juce::String (position) + ".mid");
        }

        // A press alone is enough, as the overlay acts on mouse down. Passing the same point as
        // the press position keeps the event from counting as a drag.
        void clickAt (juce::Point<int> p)
        {
            const auto pf = p.toFloat();
            overlay.mouseDown (guitest::mouseEvent (overlay, pf, guitest::leftButton(), pf));
        }

        // Showing makes the overlay a child of the window and closing takes it out again, so the
        // parent tells the state.
        bool isOpen() const { return overlay.getParentComponent() == &window; }

        // Declared before the overlay and therefore destroyed after it, so the parent outlives its
        // child.
        juce::Component window;
        MidiHistoryOverlay overlay;
    };
}

TEST_F (MidiHistoryOverlayTest, cardsFillRowsOfFiveInAPanelSizedByTheirCount)
{
    struct Case
    {
        int entries, width, height;
        juce::Rectangle<int> panel, lastCard;
    };
    // Cards are 130 x 75 with 10 px between them. Five columns need 5 x 130 + 4 x 10 + 24 = 714,
    // and four rows need 125 + 3 x 85 = 380. The panel is centred, (1000 - 714) / 2 = 143, but its
    // x stays at 8 when the window is too narrow. Its y is 130 unless fewer than 10 px would
    // remain below: 400 - 380 - 10 = 10, while 520 gives exactly 130. Entry counts never fall from
    // row to row, because the history is only filled up.
    const Case cases[] = {
        { 1, 1000, 700, { 423, 130, 154, 125 }, { 435, 164, 130, 75 } },
        { 7, 1000, 700, { 143, 130, 714, 210 }, { 295, 249, 130, 75 } },
        { 7, 600, 700, { 8, 130, 714, 210 }, { 160, 249, 130, 75 } },       // narrower than the panel
        { 20, 1000, 400, { 143, 10, 714, 380 }, { 715, 299, 130, 75 } },    // too low for y 130
        { 20, 1000, 520, { 143, 130, 714, 380 }, { 715, 419, 130, 75 } },   // exactly fits at 130
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.entries) + " entries in " + juce::String (c.width) + " x " + juce::String (c.height));
        fillHistory (c.entries);
        window.setSize (c.width, c.height);
        // Shown after the resize, since the layout is worked out from the window's size.
        overlay.show (window);

        EXPECT_EQ (overlay.getBounds(), window.getLocalBounds());
        EXPECT_EQ (overlay.getEntries().size(), c.entries);
        EXPECT_EQ (overlay.getPanelBounds(), c.panel);
        ASSERT_EQ (overlay.getCardBounds().size(), c.entries);
        EXPECT_EQ (overlay.getCardBounds()[0], juce::Rectangle<int> (c.panel.getX() + 12, c.panel.getY() + 34, 130, 75));
        EXPECT_EQ (overlay.getCardBounds().getLast(), c.lastCard);
        // Both buttons are 22 px squares, 6 px below the panel's top. The close button ends 6 px
        // from the right edge and the clear button lies 4 px to its left.
        EXPECT_EQ (overlay.getCloseButton().getBounds(), juce::Rectangle<int> (c.panel.getRight() - 28, c.panel.getY() + 6, 22, 22));
        EXPECT_EQ (overlay.getClearButtonBounds(), juce::Rectangle<int> (c.panel.getRight() - 54, c.panel.getY() + 6, 22, 22));
        overlay.close();
    }

    // Newest first: the first card is the latest clip.
    EXPECT_EQ (overlay.getEntries()[0].name, "Clip 19");
}

TEST_F (MidiHistoryOverlayTest, choosingACardHandsOnItsClipUnlessItsFileIsMissing)
{
    fillHistory (3);
    // Removed before show(), which loads the clips. The entry itself stays in the store, so its
    // card still appears.
    ASSERT_TRUE (historyFile (1).deleteFile());   // "Clip 1"

    juce::Array<MidiHistoryEntry> chosen;
    juce::Array<juce::MidiBuffer> chosenClips;
    overlay.onClipSelected = [&] (const juce::MidiBuffer& clip, const MidiHistoryEntry& entry) {
        chosen.add (entry);
        chosenClips.add (clip);
    };

    overlay.show (window);
    EXPECT_TRUE (overlay.isClipLoaded (0));
    EXPECT_FALSE (overlay.isClipLoaded (1));

    // The missing one does nothing and the overlay stays; so does empty panel space.
    clickAt (overlay.getCardBounds()[1].getCentre());
    // Four pixels inside the panel's bottom left corner, in the padding below and left of the
    // cards.
    clickAt (overlay.getPanelBounds().getBottomLeft() + juce::Point<int> (4, -4));
    EXPECT_TRUE (chosen.isEmpty());
    EXPECT_TRUE (isOpen());

    // The third card is the oldest entry, hence "Clip 0" with pitch 40 + 0.
    clickAt (overlay.getCardBounds()[2].getCentre());
    ASSERT_EQ (chosen.size(), 1);
    EXPECT_EQ (chosen[0].name, "Clip 0");
    EXPECT_EQ (chosenClips[0].getFirstEventTime(), 0);
    EXPECT_EQ ((*chosenClips[0].begin()).getMessage().getNoteNumber(), 40);
    EXPECT_FALSE (isOpen());
    EXPECT_EQ (SettingsManager::getInstance().getMidiHistory().size(), 3) << "choosing changes no entry";

    // Other ways out: a click outside the panel, the close button, Escape without modifiers.
    overlay.show (window);
    clickAt ({ 2, 2 });
    EXPECT_FALSE (isOpen());

    overlay.show (window);
    // JUCE delivers triggerClick() through a posted message, so the overlay closes only once the
    // message loop runs.
    overlay.getCloseButton().triggerClick();
    runMessageLoopUntil ([&] { return ! isOpen(); }, 2000);
    EXPECT_FALSE (isOpen());

    overlay.show (window);
    // An unhandled key returns false, which leaves it to other components. Shift turns Escape into
    // such a key.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (isOpen());
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (isOpen());
    // Still one: none of the other ways out reported a clip.
    EXPECT_EQ (chosen.size(), 1);
}

TEST_F (MidiHistoryOverlayTest, clearingTakesTwoClicksWithinTwoAndAHalfSeconds)
{
    fillHistory (3);
    overlay.show (window);
    // Valid only while three entries fix the panel's width. After the clearing the panel shrinks
    // and the bounds have to be asked for again.
    const auto clear = overlay.getClearButtonBounds().getCentre();

    overlay.mouseMove (guitest::mouseEvent (overlay, clear.toFloat()));
    EXPECT_TRUE (overlay.isClearHovered());
    overlay.mouseMove (guitest::mouseEvent (overlay, overlay.getCardBounds()[1].getCentre().toFloat()));
    EXPECT_FALSE (overlay.isClearHovered());
    EXPECT_EQ (overlay.getHoveredIndex(), 1);

    // One click, then waiting: nothing is cleared and the button returns to normal.
    clickAt (clear);
    EXPECT_TRUE (overlay.isClearConfirmPending());
    // 2200 ms is short of the two and a half seconds, so the confirmation must still be pending.
    // The next wait allows up to 1500 ms more, which leaves slack for a slow machine.
    runMessageLoopFor (2200);
    EXPECT_TRUE (overlay.isClearConfirmPending());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! overlay.isClearConfirmPending(); }, 1500));
    EXPECT_EQ (SettingsManager::getInstance().getMidiHistory().size(), 3);
    EXPECT_TRUE (historyFile (2).existsAsFile());

    // Two clicks clear the history in place, all but the current clip, which the store keeps.
    clickAt (clear);
    // The first click only arms the button; this one, arriving while the confirmation is pending,
    // clears.
    clickAt (clear);
    EXPECT_FALSE (overlay.isClearConfirmPending());
    ASSERT_EQ (SettingsManager::getInstance().getMidiHistory().size(), 1);
    EXPECT_EQ (SettingsManager::getInstance().getMidiHistory()[0].name, "Clip 2");
    ASSERT_EQ (overlay.getEntries().size(), 1);
    // 154 is the width for a single card (130 + 24), so the open overlay has laid itself out anew.
    EXPECT_EQ (overlay.getPanelBounds().getWidth(), 154);
    EXPECT_TRUE (isOpen());

    // With a single entry there is no clear button: its place is plain panel space.
    clickAt (overlay.getClearButtonBounds().getCentre());
    overlay.mouseMove (guitest::mouseEvent (overlay, overlay.getClearButtonBounds().getCentre().toFloat()));
    EXPECT_FALSE (overlay.isClearConfirmPending());
    EXPECT_FALSE (overlay.isClearHovered());
    EXPECT_EQ (SettingsManager::getInstance().getMidiHistory().size(), 1);
    EXPECT_TRUE (isOpen());
}

TEST_F (MidiHistoryOverlayTest, anEmptyHistoryShowsItsHintAndAnyClickCloses)
{
    overlay.show (window);
    EXPECT_TRUE (overlay.getEntries().isEmpty());
    EXPECT_TRUE (overlay.getPanelBounds().isEmpty());
    EXPECT_TRUE (overlay.getCardBounds().isEmpty());

    const auto image = guitest::paintToImage (overlay);
    // The image starts out transparent, so the pixel keeps the layer's own alpha of 0xaa instead
    // of a blend with something beneath.
    EXPECT_TRUE (guitest::isNear (image.getPixelAt (5, 5), juce::Colour (0xaa000000), 2)) << "only the dimmed layer";

    clickAt ({ 500, 350 });
    EXPECT_FALSE (isOpen());
}

TEST_F (MidiHistoryOverlayTest, cardTextsAndColours)
{
    const juce::String sixteen ("Sixteen chars ok"), seventeen ("Seventeen chars!!");
    ASSERT_EQ (sixteen.length(), 16);
    ASSERT_EQ (seventeen.length(), 17);
    // Sixteen characters is the longest label shown whole. Seventeen are cut to the first 15 plus
    // one closing character, which makes 16 again.
    EXPECT_EQ (MidiHistoryOverlay::badgeLabel (sixteen), sixteen);
    EXPECT_EQ (MidiHistoryOverlay::badgeLabel (seventeen), "Seventeen chars" + juce::String::fromUTF8 ("\xe2\x80\xa6"));

    MidiHistoryEntry entry;
    entry.minPitch = 60;
    entry.maxPitch = 67;
    entry.durationBars = 2.0;
    entry.noteCount = 12;
    // Pitch 60 is written as C3 here, so 67 becomes G3, and the bars carry one decimal.
    EXPECT_EQ (MidiHistoryOverlay::infoLine (entry), juce::String::fromUTF8 ("C3-G3 \xc2\xb7 2.0bar \xc2\xb7 12 notes"));

    // Each channel moves about 23% of its distance to white: 58 becomes 104, 140 becomes 167, 0
    // becomes 59, and 255 stays.
    EXPECT_EQ (MidiHistoryOverlay::brightenForHover (juce::Colour (0xff3a3a3a)), juce::Colour (0xff686868));
    EXPECT_EQ (MidiHistoryOverlay::brightenForHover (juce::Colour (0xffff8c00)), juce::Colour (0xffffa73b));

    // Painted: the current card's outline is the accent, a missing clip's card is dimmed.
    fillHistory (2);
    ASSERT_TRUE (historyFile (1).deleteFile());
    overlay.show (window);
    const auto image = guitest::paintToImage (overlay);
    const auto current = overlay.getCardBounds()[0];
    const auto missing = overlay.getCardBounds()[1];
    EXPECT_TRUE (guitest::isOrangeish (image.getPixelAt (current.getX() + 20, current.getY())));
    // The card grounds on the right of their headers: 0xff1a1a1a, and half of it over the panel.
    EXPECT_TRUE (guitest::isNear (image.getPixelAt (current.getRight() - 6, current.getY() + 8), juce::Colour (0xff1a1a1a), 2));
    // With a tolerance of 2 the two grounds cover 24 to 28 and 29 to 33, so no single colour could
    // pass both checks.
    EXPECT_TRUE (guitest::isNear (image.getPixelAt (missing.getRight() - 6, missing.getY() + 8), juce::Colour (0xff1f1f1f), 2));
}

TEST_F (MidiHistoryOverlayTest, getTooltip_aCardsShortenedNameShowsWholeOverIt)
{
    auto& settings = SettingsManager::getInstance();
    ASSERT_TRUE (settings.addMidiHistoryEntry (guitest::notesBuffer ({ { 60, 0.0, 0.5 } }, rate), rate, 120.0, "Recording", "Take", 0.0, 0.0));
    ASSERT_TRUE (settings.addMidiHistoryEntry (guitest::notesBuffer ({ { 62, 0.0, 0.5 } }, rate), rate, 120.0, "Recording",
                                               "Chord progression in C, second take", 0.0, 0.0));
    overlay.show (window);

    // The newest entry is the first card; each hover asks for the tip anew.
    const std::pair<int, juce::String> cases[] = {
        { 0, "Chord progression in C, second take\n" + MidiHistoryOverlay::infoLine (overlay.getEntries()[0]) },
        { 1, {} },   // "Take" and its info line show whole
    };
    for (const auto& [card, tip] : cases)
    {
        overlay.mouseMove (guitest::mouseEvent (overlay, overlay.getCardBounds()[card].getCentre().toFloat()));
        // The tip belongs to the hovered card, so a missed hover stops the test here instead of
        // comparing the wrong card's tip.
        ASSERT_EQ (overlay.getHoveredIndex(), card);
        EXPECT_EQ (overlay.getTooltip(), tip) << card;
    }
}
