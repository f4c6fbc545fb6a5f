// Writes every widget of the user-interface toolkit in its states as PNG files, at scale 1 and 2,
// so that people can look at them: <folder>/<widget>_<state>@<scale>x.png and one sheet per scale,
// <folder>/sheet@<scale>x.png.
//
//   qel_gallery <folder>        (the build's `gallery` target passes <build>/gallery)

#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"
#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/meters/QelDigitalLabel.h"
#include "ui/meters/QelLfoValueDisplayComponent.h"
#include "ui/meters/QelMeter.h"
#include "ui/meters/QelMeterComponent.h"
#include "ui/widgets/ImageSlider.h"
#include "ui/widgets/QelButton.h"
#include "ui/widgets/QelComboBoxComponent.h"
#include "ui/widgets/QelIconButtonComponent.h"
#include "ui/widgets/QelKnob.h"
#include "ui/widgets/QelSimpleTextButtonComponent.h"
#include "ui/widgets/QelTextButton.h"

#include <BinaryData.h>

#include <iostream>

namespace
{
    // The default colour theme, in the order of the theme ids.
    const juce::uint32 defaultTheme[] = {0xff887766, 0xff232323, 0xff232323, 0xff667777, 0xff232323};

    struct Entry
    {
        juce::String name;
        std::unique_ptr<juce::Component> component;
        int width, height;
    };

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    juce::Image render (juce::Component& c, int width, int height, float scale, juce::Colour background)
    {
        c.setBounds (0, 0, width, height);
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                           juce::roundToInt ((float) height * scale), true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, false);
        return image;
    }

    juce::MouseEvent hoverEvent (juce::Component& c)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, juce::Time(), {}, juce::Time(), 1, false);
    }

    int run (const juce::File& folder)
    {
        TempHome home;
        if (!folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        QelLookAndFeel laf;
        juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        for (int i = 0; i < 5; ++i)
            laf.setColour (QelColourId::background + i, juce::Colour (defaultTheme[i]));
        laf.setEditorColours();

        QelAudioProcessor processor;
        // A tempo-synced left time, as the engine writes it into its shared text.
        if (auto* sync = processor.params->getParameter ("timeSync"))
            sync->setValueNotifyingHost (1.0f);
        if (auto* timeL = processor.params->getParameter ("timeL"))
            timeL->setValueNotifyingHost (0.62f);

        std::vector<Entry> entries;
        auto add = [&] (juce::String name, juce::Component* c, int w, int h) {
            entries.push_back ({name, std::unique_ptr<juce::Component> (c), w, h});
        };

        for (const float v : {0.0f, 0.5f, 1.0f})
        {
            auto* knob = new QelKnob ("0", "100");
            knob->setValue (v, juce::dontSendNotification);
            add ("knob_" + juce::String (v, 1), knob, 96, 100);
        }
        auto* smallKnob = new QelKnob ("L", "R");
        smallKnob->setValue (0.3, juce::dontSendNotification);
        add ("knob_small_0.3", smallKnob, 60, 64);

        for (const float v : {0.0f, 0.5f, 1.0f})
        {
            auto* fader = new ImageSlider (300);
            fader->setValue (v, juce::dontSendNotification);
            add ("fader_" + juce::String (v, 1), fader, 68, 180);
        }

        for (const bool on : {false, true})
        {
            const juce::String state = on ? "on" : "off";
            auto* button = new QelButton ("MIDI LEARN", false);
            button->setToggleState (on, juce::dontSendNotification);
            add ("button_" + state, button, 90, 28);

            auto* textButton = new QelTextButton ("PING PONG", false);
            textButton->setToggleState (on, juce::dontSendNotification);
            add ("textbutton_" + state, textButton, 110, 40);

            auto* simple = new QelSimpleTextButtonComponent (laf, "CANCEL", false);
            simple->setToggleState (on, juce::dontSendNotification);
            add ("simplebutton_" + state, simple, 90, 28);

            juce::String svg = juce::String::fromUTF8 (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
            auto* icon = new QelIconButtonComponent (svg, juce::Colour (0xff2b9e66), juce::Colour (0xff9a9a9a), false);
            icon->setToggleState (on, juce::dontSendNotification);
            add ("iconbutton_" + state, icon, 40, 32);
        }
        {
            juce::String svg = juce::String::fromUTF8 (BinaryData::undo24px_svg, BinaryData::undo24px_svgSize);
            auto* icon = new QelIconButtonComponent (svg, juce::Colour (0xff2b9e66), juce::Colour (0xff9a9a9a), false);
            icon->setBounds (0, 0, 40, 32);
            icon->mouseEnter (hoverEvent (*icon));
            add ("iconbutton_hover", icon, 40, 32);
        }

        {
            auto* box = new QelComboBoxComponent();
            box->addItemList ({"Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random"}, 1);
            box->setSelectedItemIndex (2, juce::dontSendNotification);
            add ("combobox_selected", box, 120, 26);
            add ("combobox_empty", new QelComboBoxComponent(), 120, 26);
        }

        int labelNumber = 0;
        for (const juce::String& text :
             {processor.params->timeLText.get(), juce::String ("250.0"), juce::String ("1.25HZ")})
        {
            auto* label = new QelDigitalLabel();
            label->text = text;
            add ("lcd_" + juce::String (++labelNumber), label, 80, 26);
        }

        for (const auto& values : {std::pair<float, float> (0.0f, 0.0f), {0.8f, 0.3f}, {-0.6f, 0.5f}})
        {
            auto* lfo = new QelLfoValueDisplayComponent();
            lfo->leftValue = values.first;
            lfo->rightValue = values.second;
            add ("lfo_" + juce::String (values.first, 1) + "_" + juce::String (values.second, 1), lfo, 12, 60);
        }

        for (const auto& peaks : {std::pair<float, float> (0.0f, 0.0f), {0.5f, 0.1f}, {1.0f, 1.5f}})
        {
            processor.delayEngine->outputLevelL = peaks.first;
            processor.delayEngine->outputLevelR = peaks.second;
            auto* meter = new QelMeter (&processor);
            meter->timerCallback();
            add ("meter_" + juce::String (peaks.first, 1) + "_" + juce::String (peaks.second, 1), meter, 620, 72);
        }

        for (const float level : {0.0f, 0.3f, 0.9f})
        {
            auto* gainReduction = new QelMeterComponent();
            gainReduction->level = level;
            add ("gainreduction_" + juce::String (level, 1), gainReduction, 200, 8);
        }

        const auto background = juce::Colour (defaultTheme[0]);
        bool ok = true;
        for (const float scale : {1.0f, 2.0f})
        {
            const auto suffix = "@" + juce::String ((int) scale) + "x.png";
            for (auto& e : entries)
                ok = writePng (render (*e.component, e.width, e.height, scale, background),
                               folder.getChildFile (e.name + suffix)) &&
                     ok;

            // One sheet: every entry in rows, each with its name underneath.
            const int sheetWidth = 1000, gap = 14;
            int x = gap, y = gap, rowHeight = 0;
            std::vector<juce::Point<int>> places;
            for (auto& e : entries)
            {
                if (x + e.width + gap > sheetWidth)
                {
                    x = gap;
                    y += rowHeight + 16 + gap;
                    rowHeight = 0;
                }
                places.push_back ({x, y});
                x += juce::jmax (e.width, 96) + gap;
                rowHeight = juce::jmax (rowHeight, e.height);
            }
            const int sheetHeight = y + rowHeight + 16 + gap;

            juce::Image sheet (juce::Image::ARGB, juce::roundToInt ((float) sheetWidth * scale),
                               juce::roundToInt ((float) sheetHeight * scale), true);
            {
                juce::Graphics g (sheet);
                g.fillAll (background);
                g.addTransform (juce::AffineTransform::scale (scale));
                for (size_t i = 0; i < entries.size(); ++i)
                {
                    auto& e = entries[i];
                    e.component->setBounds (0, 0, e.width, e.height);
                    {
                        juce::Graphics::ScopedSaveState state (g);
                        g.setOrigin (places[i]);
                        g.reduceClipRegion (0, 0, e.width, e.height);
                        e.component->paintEntireComponent (g, false);
                    }
                    g.setColour (juce::Colour (defaultTheme[1]));
                    g.setFont (
                        QelLookAndFeelBase::getFont (9.0f, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
                    g.drawText (e.name, places[i].x, places[i].y + e.height + 2, juce::jmax (e.width, 96), 12,
                                juce::Justification::centredLeft, true);
                }
            }
            ok = writePng (sheet, folder.getChildFile ("sheet" + suffix)) && ok;
        }

        for (auto& e : entries)
            laf.detachFrom (*e.component);
        entries.clear();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        std::cout << "gallery written to " << folder.getFullPathName() << "\n";
        return ok ? 0 : 1;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "gallery");
    return run (folder);
}
