/*
 * Shows a plug-in's editor and saves its pixels, read back from the X server, as a PNG. capture
 * opens the editor, lets the message loop run so that it can paint, and passes it to saveWindow
 * before closing it. saveWindow and saveScreen share grabWindow, the one with the editor's native
 * handle and the other with the root window. capturedArea is written only once the PNG has been
 * written.
 */
#include "EditorScreenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    // Gives 0 for an empty mask, where the loop would otherwise never end.
    int lowestSetBit (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1ul) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }

    // Scales a colour field of any width to 0 ... 255. With mask 0x07e0 the shift is 5 and the
    // maximum 63, so a field value of 31 becomes 31 * 255 / 63 = 125.
    juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
    {
        // Without this test the maximum below would be 0 and the division would fail.
        if (mask == 0)
            return 0;

        const auto shift = lowestSetBit (mask);
        const auto maximum = mask >> shift;
        return (juce::uint8) (((pixel & mask) >> shift) * 255ul / maximum);
    }

    /** Reads a window's pixels, those of the windows embedded in it included, through a
        connection of our own (JUCE keeps its display to itself). */
    juce::Result grabWindow (unsigned long windowId, juce::Image& image)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return juce::Result::fail ("cannot open the X display to read the window back");

        XWindowAttributes attributes {};
        // The size must be known before the grab, since XGetImage is asked for exactly this
        // rectangle.
        if (XGetWindowAttributes (display, (Window) windowId, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0)
        {
            XCloseDisplay (display);
            return juce::Result::fail ("the editor's window has no size on the X server");
        }

        auto* xImage = XGetImage (display, (Window) windowId, 0, 0, (unsigned int) attributes.width,
                                  (unsigned int) attributes.height, AllPlanes, ZPixmap);
        if (xImage == nullptr)
        {
            XCloseDisplay (display);
            return juce::Result::fail ("XGetImage failed on the editor's window (is it mapped?)");
        }

        image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
        {
            // The inner scope ends the write access to the pixels before the image is used
            // further.
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < attributes.height; ++y)
            {
                for (int x = 0; x < attributes.width; ++x)
                {
                    // XGetPixel deals with the depth and byte order of the server's image; bits
                    // outside the three colour masks, such as alpha, are dropped.
                    const auto pixel = XGetPixel (xImage, x, y);
                    pixels.setPixelColour (x, y, juce::Colour (channelOf (pixel, xImage->red_mask), channelOf (pixel, xImage->green_mask), channelOf (pixel, xImage->blue_mask)));
                }
            }
        }

        XDestroyImage (xImage);
        XCloseDisplay (display);
        return juce::Result::ok();
    }

    void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

bool EditorScreenshot::isDisplayAvailable()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

juce::Result EditorScreenshot::capture (juce::AudioPluginInstance& instance, int delayMs, const juce::File& pngFile,
                                        juce::Rectangle<int>& capturedArea)
{
    if (! instance.hasEditor())
        return juce::Result::fail ("the plug-in has no editor");

    // The caller owns the editor that createEditorIfNeeded returns, so each early return below
    // deletes it too.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
        return juce::Result::fail ("the plug-in did not create its editor");

    if (editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return juce::Result::fail ("the editor has no size");

    // XGetImage fails for a window that lies partly outside the screen, so the editor goes to the
    // top left corner.
    editor->setTopLeftPosition (0, 0);
    // This creates the peer whose native handle saveWindow needs; without it getPeer returns
    // nullptr.
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (false);

    // Window creation and painting happen in the message loop, so a grab made straight away could
    // find nothing drawn.
    runMessageLoop (delayMs);

    // Must come before the reset below, which destroys the window being read.
    const auto result = saveWindow (*editor, pngFile, capturedArea);

    // Let the plug-in take its view down while the message loop still runs.
    editor.reset();
    runMessageLoop (100);
    return result;
}

namespace
{
    juce::Result writePng (const juce::Image& image, const juce::File& pngFile)
    {
        // FileOutputStream appends to an existing file, which would leave the old picture at the
        // front.
        pngFile.deleteFile();
        juce::FileOutputStream stream (pngFile);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return juce::Result::fail ("cannot write PNG file: " + pngFile.getFullPathName());
        return juce::Result::ok();
    }
}

juce::Result EditorScreenshot::saveScreen (const juce::File& pngFile, juce::Rectangle<int>& capturedArea)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return juce::Result::fail ("cannot open the X display to read the screen back");
    // Window ids belong to the server, not to a connection, so the id is still good when
    // grabWindow opens its own.
    const auto root = (unsigned long) DefaultRootWindow (display);
    XCloseDisplay (display);

    juce::Image image;
    auto result = grabWindow (root, image);
    if (result.wasOk())
        result = writePng (image, pngFile);
    if (result.wasOk())
        capturedArea = image.getBounds();
    return result;
}

juce::Result EditorScreenshot::saveWindow (juce::Component& editor, const juce::File& pngFile, juce::Rectangle<int>& capturedArea)
{
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return juce::Result::fail ("the editor's window did not open");

    juce::Image image;
    const auto result = grabWindow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), image);
    if (result.failed())
        return result;

    // Removes an old picture first, as writePng does, because the stream would otherwise write
    // after its end.
    pngFile.deleteFile();
    juce::FileOutputStream stream (pngFile);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return juce::Result::fail ("cannot write PNG file: " + pngFile.getFullPathName());

    capturedArea = image.getBounds();
    return juce::Result::ok();
}
