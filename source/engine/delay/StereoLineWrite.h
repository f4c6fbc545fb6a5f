#pragma once

// Writes one stereo sample into a pair of delay lines, each side into the other's line for
// ping-pong, and moves both write positions on, wrapping at the line length. Audio thread only.
inline void writeStereoLines (float* lineL, float* lineR, int& writeL, int& writeR, int length,
                              float sL, float sR, bool pingPong) noexcept
{
    if (pingPong)
    {
        lineR[writeR] = sL;
        lineL[writeL] = sR;
    }
    else
    {
        lineL[writeL] = sL;
        lineR[writeR] = sR;
    }

    if (++writeL >= length) writeL = 0;
    if (++writeR >= length) writeR = 0;
}
