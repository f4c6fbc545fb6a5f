#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// The panel's bindings do not pass on what a slider does while the right button is held (hosts
// open their menus with it), so a press that involves the right button does not move the knobs
// and faders either: they would show a value that does not play. The slider calls these from its
// mouse handlers and skips the framework's handling while they return true.
class RightButtonPress
{
public:
    bool ignoreDown (const juce::MouseEvent& e) noexcept
    {
        ignoring = e.mods.isRightButtonDown();
        return ignoring;
    }

    bool ignoreDrag() const noexcept { return ignoring; }

    bool ignoreUp() noexcept { return std::exchange (ignoring, false); }

    static bool ignoreDoubleClick (const juce::MouseEvent& e) noexcept { return e.mods.isRightButtonDown(); }

private:
    bool ignoring = false;
};
