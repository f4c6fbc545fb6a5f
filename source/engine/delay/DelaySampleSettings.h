#pragma once

// What the engine hands a delay model for one stereo sample. Times and cutoffs are already
// modulated and limited to 0..1; resonance and feedback are the smoothed values.
struct DelaySampleSettings
{
    float timeL = 0.0f, timeR = 0.0f;        // fractions of the model's delay line
    float cutL = 0.0f, cutR = 0.0f;          // cutoff settings 0..1
    float resonance = 0.0f;
    float feedbackL = 0.0f, feedbackR = 0.0f;
    float highPass = 0.0f;                   // amount of the one-pole high-pass, 0..1
    float drive = 0.00001f;                  // drive gain, (2 x "drive") squared plus 0.00001
    float loFiBits = 1.0f;                   // bit-depth setting for the read-back signal
    bool optionFx = false;                   // filters on the output only instead of in the loop
    bool pingPong = false;
};
