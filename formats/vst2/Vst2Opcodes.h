#pragma once

// The VST2 wrapper is built against fst's headers, which know a few requests only by numbers
// they made up (and mark deprecated). JUCE's wrapper answers those requests under fst's names, so
// a host using VST 2.4's real numbers would get no answer. The build's copy of the wrapper
// includes this header after fst's (namespace Vst2) and translates every incoming opcode first.
//
// Only the requests the wrapper answers differently from "not supported" are translated; every
// other number, fst's made-up ones included, passes unchanged.

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

namespace qel::vst2
{
    // VST 2.4's numbers for the requests fst has only made-up numbers for.
    enum RealOpcode
    {
        realSetBypass               = 44,
        realGetTailSize             = 52,
        realGetNumMidiInputChannels = 78
    };

    inline int toFstOpcode (int opcode) noexcept
    {
        switch (opcode)
        {
            case realSetBypass:               return Vst2::effSetBypass;
            case realGetTailSize:             return Vst2::effGetTailSize;
            case realGetNumMidiInputChannels: return Vst2::effGetNumMidiInputChannels;
            default:                          return opcode;
        }
    }
}

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
