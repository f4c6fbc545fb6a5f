#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

// Texts held once each, two texts being equal when they have the same length and their
// characters are equal after `fold` (upper- or lower-casing each, as the comparison it stands
// in for does). A look-up costs the same however many texts are held, where
// StringArray::contains compares with each one: the favourites file and a pasted tag list can
// hold hundreds of thousands. The hash and the comparison fold on the fly, so neither look-ups
// nor additions make a folded copy of the text.
template <juce::juce_wchar (*fold) (juce::juce_wchar) noexcept>
class FoldedStringSet
{
public:
    FoldedStringSet() = default;

    explicit FoldedStringSet (const juce::StringArray& textsToAdd)
    {
        reserve (textsToAdd.size());
        for (const auto& text : textsToAdd)
            add (text);
    }

    void reserve (int numTexts) { texts.reserve (static_cast<size_t> (juce::jmax (0, numTexts))); }

    bool isEmpty() const noexcept { return texts.empty(); }

    bool contains (const juce::String& text) const { return texts.count (text) != 0; }

    // False when an equal text was held already.
    bool add (const juce::String& text) { return texts.insert (text).second; }

private:
    struct Hash
    {
        size_t operator() (const juce::String& text) const noexcept
        {
            size_t hash = 0;
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
                hash = hash * 101 + static_cast<size_t> (fold (p.getAndAdvance()));
            return hash;
        }
    };

    struct Equal
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            auto p = a.getCharPointer(), q = b.getCharPointer();
            for (;;)
            {
                const auto c = p.getAndAdvance(), d = q.getAndAdvance();
                if (c != d && fold (c) != fold (d))
                    return false;
                if (c == 0)
                    return true;
            }
        }
    };

    std::unordered_set<juce::String, Hash, Equal> texts;
};

// Equal as juce::String::equalsIgnoreCase has it: character by character after upper-casing.
using StringSetIgnoringCase = FoldedStringSet<juce::CharacterFunctions::toUpperCase>;

// Equal when the lower-case forms (juce::String::toLowerCase) are equal. In some locales a few
// characters are joined or parted differently than by StringSetIgnoringCase.
using StringSetOfLowerCaseForms = FoldedStringSet<juce::CharacterFunctions::toLowerCase>;
