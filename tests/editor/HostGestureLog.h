#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

// What a host hears from the processor while this lives, in order: "begin id", "change id" and
// "end id" for the begin of a parameter's change gesture, a value change and the gesture's end.
class HostGestureLog final : public juce::AudioProcessorListener
{
public:
    explicit HostGestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostGestureLog() override { processor.removeListener (this); }

    // True when every change of the id lies between a begin and an end of its gesture, and
    // there was at least one.
    bool everyChangeInsideAGesture (const juce::String& id) const
    {
        bool inside = false, changed = false;
        for (const auto& e : events)
        {
            if (e == "begin " + id)
                inside = true;
            else if (e == "end " + id)
                inside = false;
            else if (e == "change " + id)
            {
                changed = true;
                if (! inside)
                    return false;
            }
        }
        return changed && ! inside;
    }

    // Empty when every gesture that began has ended, none began again before it had ended (a
    // host in touch mode ends the touch at the first end), none ended that had not begun, and
    // every change of a parameter other than the host's own lies inside its gesture; otherwise
    // what went wrong.
    juce::String unbalanced (const juce::StringArray& changedByTheHost = {}) const
    {
        std::map<juce::String, int> depth;
        for (const auto& e : events)
        {
            const auto kind = e.upToFirstOccurrenceOf (" ", false, false);
            const auto id = e.fromFirstOccurrenceOf (" ", false, false);
            if (kind == "begin" && ++depth[id] > 1)
                return "begun again inside its gesture: " + id;
            else if (kind == "end" && --depth[id] < 0)
                return "end without begin: " + id;
            else if (kind == "change" && depth[id] == 0 && ! changedByTheHost.contains (id))
                return "change outside a gesture: " + id;
        }
        for (const auto& [id, d] : depth)
            if (d != 0)
                return "gesture never ended: " + id;
        return {};
    }

    std::vector<juce::String> events;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        events.push_back ("change " + idOf (p, index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("begin " + idOf (p, index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        events.push_back ("end " + idOf (p, index));
    }
    static juce::String idOf (juce::AudioProcessor* p, int index)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index])->paramID;
    }

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (HostGestureLog)
};
