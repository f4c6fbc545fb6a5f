/*
 * Returns text that fits unchanged; otherwise walks its characters, summing each one's UTF-8
 * length, and stops before the first that would pass the limit.
 */
#include "engine/documents/FileNames.h"

namespace FileNames
{
juce::String cutToUtf8Bytes (const juce::String& text, int maximumBytes)
{
    if (static_cast<int> (text.getNumBytesAsUTF8()) <= maximumBytes)
        return text;

    const auto start = text.getCharPointer();
    auto end = start;
    for (int bytes = 0; ! end.isEmpty(); ++end)
    {
        bytes += static_cast<int> (juce::CharPointer_UTF8::getBytesRequiredFor (*end));
        if (bytes > maximumBytes)
            break;
    }
    return juce::String (start, end);
}
} // namespace FileNames
