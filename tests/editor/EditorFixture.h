#pragma once

#include "editor/PluginEditor.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

// A processor in a fresh HOME and, on request, its editor. Controls are driven the way the user
// or the host drives them, and parameters are read back through the parameter tree.
class EditorFixture : public ::testing::Test
{
protected:
    TempHome home;
    std::unique_ptr<QelAudioProcessor> processor = std::make_unique<QelAudioProcessor>();
    Params& params = *processor->params;
    std::unique_ptr<QelVeskAudioProcessorEditor> editor;

    ~EditorFixture() override { closeEditor(); }

    SubComponent& openEditor()
    {
        closeEditor();
        editor.reset (dynamic_cast<QelVeskAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor->subComponent;
    }

    void closeEditor()
    {
        editor.reset(); // the editor tells the processor it is gone
    }

    SubComponent& panel() { return *editor->subComponent; }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = params.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Normalised value, as the host sees it.
    float value (const juce::String& id) { return parameter (id).getValue(); }

    // Sets a normalised value as the host does.
    void setFromHost (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    float storedScale() { return processor->properties->getScale(); }

    // A click as the user makes it: the button flips its state and tells its listeners at once.
    static void click (juce::Button& button)
    {
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    }

    // Pumps the message loop until the condition holds (or a generous limit passes).
    static bool waitForMessageThread (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 300 && ! condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return condition();
    }
};
