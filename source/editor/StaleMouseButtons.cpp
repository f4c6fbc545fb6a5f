#include "editor/StaleMouseButtons.h"

void StaleMouseButtons::release (juce::ComponentPeer& peer)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto dragging = source.isDragging();
    if (! dragging && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // A drag that still has its component goes on (another window of the process).
    if (dragging && source.getComponentUnderMouse() != nullptr)
        return;

    // Asks the X server and takes its answer into the framework's modifier keys.
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
        return;

    if (! dragging)
        return;

    // A release ends the source's drag. Far outside the window, so that no component hears the
    // end of a press it never had.
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -100000.0f, -100000.0f },
                           juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}
