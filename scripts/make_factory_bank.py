#!/usr/bin/env python3
"""Writes the factory preset bank, resources/presets/factory_QEL-Vesk-X.qelveskAll.

The bank is one XML document, root "programs", with one preset element per factory preset. Each
element carries "version", "presetName", the 32 parameter values in layout order (normalised, as
the processor writes them) and "path", the file's place below the preset folder. The text is
byte for byte what JUCE's XmlElement writes with its default text format (declaration, blank line,
attributes wrapped after 60 characters, two-blank indents, CR LF), so an installed preset file is
exactly what the plug-in itself would have written.

The presets are designed in musical units (note divisions, milliseconds, Hz, echo level, loop
gain) and converted here to the parameters' normalised values; see the helpers below for how each
parameter maps in the engine.

Run: python3 scripts/make_factory_bank.py   (no arguments; standard library only)
"""

import math
import os
import struct
import sys

BANK_PATH = os.path.join (os.path.dirname (os.path.abspath (__file__)), "..", "resources", "presets",
                          "factory_QEL-Vesk-X.qelveskAll")

# The parameters in layout order with their normalised defaults.
LAYOUT = [
    ("drive", 0.5), ("dryWet", 0.5), ("volume", 0.5), ("timeL", 0.5), ("timeR", 0.5),
    ("timeSync", 1.0), ("timeOffset", 0.5), ("timeLink", 1.0), ("timeRate", 0.5), ("timeWidth", 0.0),
    ("timeDepth", 0.0), ("filterCutoff", 1.0), ("filterResonance", 0.0), ("filterHighPass", 0.0),
    ("filterDepth", 0.0), ("feedbackL", 0.0), ("feedbackR", 0.0), ("feedbackLink", 1.0),
    ("optionFx", 0.0), ("optionPingPong", 0.0), ("optionMidiLearn", 0.0), ("optionMidiClear", 0.0),
    ("bypass", 0.0), ("veskMode", 0.0), ("loFiBitDepth", 1.0), ("loFiSampleRate", 1.0),
    ("lfophase", 0.0), ("lfosync", 0.0), ("duckingamount", 0.0), ("sidechainenabled", 0.0),
    ("lfowaveform", 0.0), ("tab", 0.0),
]
LOFI_IDS = ("loFiBitDepth", "loFiSampleRate")

# ---------------------------------------------------------------------------------------------
# Units -> normalised values

DELAY_DIVISIONS = ["1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2T", "1/4.", "1/2",
                   "1/1T", "1/2.", "1/1", "2/1T", "1/1.", "2/1", "2/1.", "4/1T"]

LFO_DIVISIONS = ["16/1", "15/1", "14/1", "13/1", "12/1", "11/1", "10/1", "9/1", "8/1", "7/1", "6/1",
                 "5/1", "4/1", "3/1", "2/1", "1/1.", "2/1T", "1/1", "1/2.", "1/1T", "1/2", "1/4.",
                 "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T"]

WAVEFORMS = {"triangle": 0, "sine": 1, "square": 2, "saw": 3, "sample-hold": 4, "noise": 5}


def sync_time (division):
    """Synced delay time: the engine picks the division floor(v * 17); aim at the bin's middle."""
    return (DELAY_DIVISIONS.index (division) + 0.5) / 17.0


def free_time (ms):
    """Free delay time: the line holds two seconds and the time is v squared of it."""
    return math.sqrt (ms / 2000.0)


def lfo_sync (division):
    """Synced LFO rate: the engine picks floor(31 v + 0.5)."""
    return LFO_DIVISIONS.index (division) / 31.0


def lfo_hz (hz):
    """Free LFO rate: the LFO runs at 10 v^3 Hz."""
    return (hz / 10.0) ** (1.0 / 3.0)


def mod_depth (ms):
    """Delay-time modulation depth: plus and minus 40 v^3 milliseconds."""
    return (ms / 40.0) ** (1.0 / 3.0)


def offset_right (factor):
    """timeOffset above the middle stretches the right time by 1 + (2 (v - 0.5))^3."""
    return 0.5 + ((factor - 1.0) ** (1.0 / 3.0)) / 2.0


def offset_left (factor):
    return 0.5 - ((factor - 1.0) ** (1.0 / 3.0)) / 2.0


def bits (count):
    """Lo-fi bit depth: the engine uses int(22 v + 2.5) bits."""
    return (count - 2) / 22.0


def hold_rate (hz):
    """Lo-fi sample-rate reduction: the signal is held at v * 48000 Hz."""
    return hz / 48000.0


def dry_level (gain):
    """The dry path's gain is 4 v^2 (unity at 0.5)."""
    return math.sqrt (gain / 4.0)


def drive_gain (drive):
    return (2.0 * drive) ** 2 + 0.00001


# Small-signal loop gain per unit of feedback, and small-signal wet gain, for each delay model
# with the filters open. Model 4 applies the feedback twice, so its loop gain goes with fb^2.
def loop_gain (mode, fb):
    return {0: 2.0 * fb, 1: 2.34 * fb, 2: 2.0 * fb, 3: 2.44 * fb, 4: 3.6 * fb * fb}[mode]


def feedback_for_loop (mode, loop):
    if mode == 4:
        return math.sqrt (loop / 3.6)
    return loop / {0: 2.0, 1: 2.34, 2: 2.0, 3: 2.44}[mode]


def wet_gain (mode, fb, drive):
    if mode == 0:
        return 1.0
    if mode == 1:
        return 1.8
    if mode == 2:
        d2 = drive_gain (drive) * 0.8 + 0.05
        tube = d2 * 0.3
        return 10.0 * 0.5 * (tube ** 3 * 40.0 + 0.2) / (6.0 * d2 * d2 + 1.0)
    if mode == 3:
        return 2.44
    return 7.2 * max (fb, 0.05)


# ---------------------------------------------------------------------------------------------
# Presets

class Preset:
    def __init__ (self, folder, name, version=5, mode=0, loop=0.0, echo=0.6, lofi_attributes=True, **settings):
        self.folder = folder
        self.name = name
        self.version = version
        self.lofi_attributes = lofi_attributes and version >= 5
        values = dict (LAYOUT)
        values.update (settings)

        if "feedbackL" not in settings:
            values["feedbackL"] = feedback_for_loop (mode, loop)
        if values["feedbackLink"] >= 0.5 and "feedbackR" not in settings:
            values["feedbackR"] = values["feedbackL"]
        if values["timeLink"] > 0.5 and "timeR" not in settings:
            values["timeR"] = values["timeL"]
        if "volume" not in settings:
            fb = max (values["feedbackL"], values["feedbackR"])
            values["volume"] = math.sqrt (echo / (2.0 * wet_gain (mode, fb, values["drive"])))

        # A version-4 document stores the model relative to the four models 0 to 3 of its day.
        values["veskMode"] = mode / 3.0 if version <= 4 else mode / 4.0
        if version <= 4:
            assert mode <= 3, name

        self.mode = mode
        self.values = values

    @property
    def path (self):
        return (self.folder + "/" if self.folder else "") + self.name + ".qelvesk"


def wave (name):
    return WAVEFORMS[name] / 5.0


PRESETS = []


def add (*args, **kwargs):
    PRESETS.append (Preset (*args, **kwargs))


# QEL/Vesk 1: the integer-read model 4 with its soft-clipped loop, 24-bit read-back and
# stepped (unsmoothed-position) modulation.
V1 = "QEL/Vesk 1"
add (V1, "Vesk Quarter Repeats", mode=4, loop=0.55, timeL=sync_time ("1/4"), filterCutoff=0.85)
add (V1, "Vesk Dotted Eighth Lead", mode=4, loop=0.6, timeL=sync_time ("1/8."), filterCutoff=0.8,
     filterHighPass=0.25)
add (V1, "Vesk Warm Slapback", mode=4, loop=0.2, echo=0.7, lofi_attributes=False, timeSync=0.0,
     timeL=free_time (95), filterCutoff=0.7, drive=0.6)
add (V1, "Vesk Ping Pong Eighths", mode=4, loop=0.6, timeL=sync_time ("1/8"), optionPingPong=1.0,
     filterCutoff=0.8)
add (V1, "Vesk Dark Dub Echo", mode=4, loop=0.8, timeL=sync_time ("1/4."), filterCutoff=0.55,
     filterResonance=0.3, drive=0.65, filterHighPass=0.3)
add (V1, "Vesk Gritty Runaway", mode=4, loop=0.92, echo=0.5, timeL=sync_time ("1/4"), drive=0.75,
     filterCutoff=0.65, filterHighPass=0.2)
add (V1, "Vesk Wide Stereo Offset", mode=4, loop=0.5, timeL=sync_time ("1/8"),
     timeOffset=offset_right (1.5), filterCutoff=0.8)
add (V1, "Vesk Stepped Wobble", mode=4, loop=0.55, timeSync=0.0, timeL=free_time (380),
     timeDepth=mod_depth (1.5), timeRate=lfo_hz (0.6), lfowaveform=wave ("sine"), filterCutoff=0.75)
add (V1, "Vesk Telephone Echo", mode=4, loop=0.5, timeL=sync_time ("1/8."), filterHighPass=0.8,
     filterCutoff=0.6, filterResonance=0.4, echo=0.7)
add (V1, "Vesk Crisp Sixteenths", mode=4, loop=0.45, echo=0.5, timeL=sync_time ("1/16"), filterCutoff=0.95)
add (V1, "Vesk Half Note Wash", mode=4, loop=0.75, timeL=sync_time ("1/2"), filterCutoff=0.6, drive=0.55,
     duckingamount=0.25)
add (V1, "Vesk Ducked Vocal Echo", mode=4, loop=0.55, timeL=sync_time ("1/4"), duckingamount=0.4,
     filterCutoff=0.75, filterHighPass=0.35)
add (V1, "Vesk 8-Bit Echo", mode=4, loop=0.55, timeL=sync_time ("1/8."), loFiBitDepth=bits (8),
     loFiSampleRate=hold_rate (22050), filterCutoff=0.85)
add (V1, "Vesk Triplet Bounce", mode=4, loop=0.55, timeL=sync_time ("1/8T"), optionPingPong=1.0,
     filterCutoff=0.8)
add (V1, "Vesk Resonant Sweep", mode=4, loop=0.6, timeL=sync_time ("1/4"), filterCutoff=0.6,
     filterResonance=0.55, filterDepth=0.45, timeRate=lfo_hz (0.2), lfowaveform=wave ("triangle"),
     timeWidth=0.5)
add (V1, "Vesk Post Filter Shimmer", mode=4, loop=0.7, timeL=sync_time ("1/8."), optionFx=1.0,
     filterCutoff=0.9, filterHighPass=0.6, optionPingPong=1.0)
add (V1, "Vesk Hot Drive Echo", mode=4, loop=0.5, echo=0.5, timeL=sync_time ("1/4"), drive=0.85,
     filterCutoff=0.75)
add (V1, "Vesk Long Free Echo", mode=4, loop=0.6, timeSync=0.0, timeL=free_time (1200), filterCutoff=0.7)

# QEL/Delay: everyday delays over models 0 to 3.
DL = "QEL/Delay"
add (DL, "Clean Quarter Note", mode=3, loop=0.6, timeL=sync_time ("1/4"))
add (DL, "Dotted Eighth Rhythm", mode=1, loop=0.55, timeL=sync_time ("1/8."), filterCutoff=0.85)
add (DL, "Rockabilly Slapback", mode=2, loop=0.15, echo=0.7, timeSync=0.0, timeL=free_time (110),
     filterCutoff=0.75, drive=0.6)
add (DL, "Warm Tape Echo", mode=2, loop=0.6, timeSync=0.0, timeL=free_time (330), filterCutoff=0.62,
     drive=0.6, timeDepth=mod_depth (0.6), timeRate=lfo_hz (0.8), lfowaveform=wave ("sine"))
add (DL, "Analog Bucket Brigade", mode=0, loop=0.6, timeSync=0.0, timeL=free_time (280), filterCutoff=0.55,
     filterResonance=0.1, drive=0.6)
add (DL, "Ping Pong Eighths", mode=3, loop=0.6, timeL=sync_time ("1/8"), optionPingPong=1.0)
add (DL, "Quarter Left Dotted Right", mode=1, loop=0.5, timeLink=0.0, timeL=sync_time ("1/4"),
     timeR=sync_time ("1/4."), filterCutoff=0.85)
add (DL, "Dub Siren Echo", mode=0, loop=0.85, timeL=sync_time ("1/4."), filterCutoff=0.55,
     filterResonance=0.45, filterHighPass=0.3)
add (DL, "Short Stereo Doubler", mode=3, loop=0.0, echo=0.8, timeSync=0.0, timeL=free_time (28),
     timeOffset=offset_right (1.6))
add (DL, "Triplet Groove", mode=1, loop=0.5, timeL=sync_time ("1/4T"), filterCutoff=0.9)
add (DL, "Sixteenth Stutter", mode=3, loop=0.7, echo=0.5, timeL=sync_time ("1/16"), filterCutoff=0.85)
add (DL, "Ducked Lead Echo", mode=1, loop=0.6, timeL=sync_time ("1/4"), duckingamount=0.45)
add (DL, "Dark Half Notes", mode=2, loop=0.6, timeL=sync_time ("1/2"), filterCutoff=0.5)
add (DL, "Bright Digital Repeats", mode=3, loop=0.6, timeL=sync_time ("1/8."), filterHighPass=0.4)
add (DL, "Saturated Feedback Drive", mode=0, loop=0.85, echo=0.5, timeL=sync_time ("1/4"), drive=0.8)
add (DL, "Sidechain Ducked Echo", mode=3, loop=0.6, timeL=sync_time ("1/4."), duckingamount=0.5,
     sidechainenabled=1.0)

# QEL/Lo-Fi: reduced bit depth and sample rate, darkened and worn.
LF = "QEL/Lo-Fi"
add (LF, "Crushed 8-Bit Echo", mode=0, loop=0.55, timeL=sync_time ("1/8."), loFiBitDepth=bits (8))
add (LF, "Sample Rate Aliaser", mode=3, loop=0.5, timeL=sync_time ("1/4"), loFiSampleRate=hold_rate (5800))
add (LF, "Handheld Console Ping Pong", mode=0, loop=0.55, timeL=sync_time ("1/8"), optionPingPong=1.0,
     loFiBitDepth=bits (6), loFiSampleRate=hold_rate (16000))
add (LF, "Cassette Wow Echo", mode=2, loop=0.55, timeSync=0.0, timeL=free_time (420), filterCutoff=0.6,
     timeDepth=mod_depth (1.0), timeRate=lfo_hz (0.5), lfowaveform=wave ("sine"),
     loFiBitDepth=bits (14), loFiSampleRate=hold_rate (28000))
add (LF, "Broken Sampler", mode=1, loop=0.5, timeL=sync_time ("1/8"), loFiBitDepth=bits (9),
     loFiSampleRate=hold_rate (8600), timeDepth=mod_depth (3.0), timeRate=lfo_hz (2.0),
     lfowaveform=wave ("sample-hold"))
add (LF, "Dusty Vinyl Repeats", mode=2, loop=0.5, timeL=sync_time ("1/4."), filterCutoff=0.55,
     filterHighPass=0.3, loFiBitDepth=bits (12), loFiSampleRate=hold_rate (24000))
add (LF, "Bitcrushed Dub", mode=0, loop=0.8, timeL=sync_time ("1/4."), filterCutoff=0.5,
     filterResonance=0.25, loFiBitDepth=bits (7))
add (LF, "Lo-Fi Slapback", mode=1, loop=0.2, echo=0.7, timeSync=0.0, timeL=free_time (120),
     loFiBitDepth=bits (10), loFiSampleRate=hold_rate (12000))
add (LF, "Toy Box Delay", mode=3, loop=0.5, echo=0.5, timeL=sync_time ("1/16"), loFiBitDepth=bits (7),
     loFiSampleRate=hold_rate (9600))
add (LF, "Walkie Talkie", mode=1, loop=0.45, echo=0.7, timeL=sync_time ("1/8."), filterHighPass=0.85,
     filterCutoff=0.55, drive=0.7, loFiBitDepth=bits (8), loFiSampleRate=hold_rate (8000))
add (LF, "Old Radio Echo", version=4, mode=1, loop=0.5, echo=0.7, timeL=sync_time ("1/4"),
     filterHighPass=0.75, filterCutoff=0.5, filterResonance=0.4, drive=0.75)

# QEL/Space FX: long, wide, moving trails for pads and ambience.
SP = "QEL/Space FX"
add (SP, "Ambient Wash", mode=3, loop=0.85, echo=0.5, timeL=sync_time ("1/2."), optionPingPong=1.0,
     timeDepth=mod_depth (2.0), timeRate=lfo_hz (0.3), lfowaveform=wave ("sine"), timeWidth=1.0,
     filterCutoff=0.65)
add (SP, "Endless Bright Trails", mode=1, loop=0.9, echo=0.5, timeL=sync_time ("1/1"), filterHighPass=0.5,
     filterCutoff=0.9)
add (SP, "Galaxy Ping Pong", mode=3, loop=0.8, echo=0.5, timeL=sync_time ("1/4."), optionPingPong=1.0,
     filterCutoff=0.7, filterDepth=0.3, timeRate=lfo_hz (0.15), lfowaveform=wave ("triangle"), timeWidth=0.5)
add (SP, "Frozen Cloud", mode=0, loop=0.97, echo=0.45, timeL=sync_time ("1/2"), filterCutoff=0.6,
     timeDepth=mod_depth (1.0), timeRate=lfo_hz (0.25), lfowaveform=wave ("sine"), timeWidth=1.0)
add (SP, "Drifting Space Echo", mode=2, loop=0.7, timeSync=0.0, timeL=free_time (750), filterCutoff=0.65,
     timeDepth=mod_depth (0.8), timeRate=lfo_hz (0.4), lfowaveform=wave ("sample-hold"), timeWidth=0.5)
add (SP, "Slow Motion Swells", mode=3, loop=0.85, echo=0.6, timeL=sync_time ("1/4."), duckingamount=0.6,
     optionPingPong=1.0, filterCutoff=0.75)
add (SP, "Wide Canyon", mode=1, loop=0.7, timeLink=0.0, timeL=sync_time ("1/2"), timeR=sync_time ("1/2."),
     filterCutoff=0.6)
add (SP, "Underwater Echoes", mode=0, loop=0.7, timeL=sync_time ("1/4."), filterCutoff=0.45,
     filterResonance=0.5, filterDepth=0.4, timeRate=lfo_hz (0.4), lfowaveform=wave ("sine"), timeWidth=0.5)
add (SP, "Random Filter Stars", mode=3, loop=0.8, echo=0.5, timeL=sync_time ("1/16"), optionPingPong=1.0,
     filterHighPass=0.6, filterCutoff=0.7, filterResonance=0.35, filterDepth=0.35, lfosync=1.0,
     timeRate=lfo_sync ("1/16"), lfowaveform=wave ("sample-hold"), timeWidth=1.0)
add (SP, "Deep Space Feedback", mode=3, loop=0.88, echo=0.5, timeL=sync_time ("2/1"), drive=0.6,
     filterCutoff=0.7)

# QEL/Delay Space: delays with room around them, kept in the four-model form of version 4.
DS = "QEL/Delay Space"
add (DS, "Spacious Quarter Echo", version=4, mode=0, loop=0.7, timeL=sync_time ("1/4"), filterCutoff=0.75,
     timeDepth=mod_depth (0.5), timeRate=lfo_hz (0.3), lfowaveform=wave ("sine"), timeWidth=1.0)
add (DS, "Hall Of Echoes", version=4, mode=1, loop=0.75, timeL=sync_time ("1/8."), optionPingPong=1.0,
     filterCutoff=0.7)
add (DS, "Tube Space Repeats", version=4, mode=2, loop=0.7, timeL=sync_time ("1/4."), filterCutoff=0.65,
     drive=0.55)
add (DS, "Saturated Night Sky", version=4, mode=3, loop=0.8, echo=0.5, timeL=sync_time ("1/2"), drive=0.65,
     filterCutoff=0.6)
add (DS, "Dense Chamber Slap", version=4, mode=0, loop=0.6, echo=0.5, timeSync=0.0, timeL=free_time (60),
     timeOffset=offset_right (1.3), filterCutoff=0.7)
add (DS, "Stereo Space Bounce", version=4, mode=3, loop=0.7, timeL=sync_time ("1/8"), optionPingPong=1.0,
     filterCutoff=0.8)
add (DS, "Distant Mountain Echo", version=4, mode=1, loop=0.6, timeSync=0.0, timeL=free_time (900),
     filterCutoff=0.5, filterHighPass=0.3)
add (DS, "Modulated Space Lead", version=4, mode=2, loop=0.6, timeL=sync_time ("1/8."),
     timeDepth=mod_depth (2.5), timeRate=lfo_hz (0.7), lfowaveform=wave ("sine"), timeWidth=1.0,
     filterCutoff=0.7)
add (DS, "Tunnel Flutter", version=4, mode=0, loop=0.75, echo=0.5, timeSync=0.0, timeL=free_time (35),
     filterCutoff=0.6, filterResonance=0.3)

# QEL/Modulation: short modulated delays.
MD = "QEL/Modulation"
add (MD, "Classic Stereo Chorus", mode=3, loop=0.0, echo=0.7, timeSync=0.0, timeL=free_time (12),
     timeDepth=mod_depth (2.5), timeRate=lfo_hz (0.8), lfowaveform=wave ("sine"), timeWidth=1.0)
add (MD, "Jet Flanger", mode=0, loop=0.7, echo=0.6, timeSync=0.0, timeL=free_time (3),
     timeDepth=mod_depth (2.0), timeRate=lfo_hz (0.15), lfowaveform=wave ("triangle"), timeWidth=0.5)
add (MD, "Seasick Vibrato", mode=3, loop=0.0, echo=0.9, dryWet=0.0, timeSync=0.0, timeL=free_time (6),
     timeDepth=mod_depth (3.0), timeRate=lfo_hz (5.0), lfowaveform=wave ("sine"))
add (MD, "Lush Ensemble", mode=1, loop=0.2, echo=0.7, timeSync=0.0, timeL=free_time (18),
     timeDepth=mod_depth (4.0), timeRate=lfo_hz (0.4), lfowaveform=wave ("sine"), timeWidth=0.5)

# QEL/Filter: echoes through a moving filter.
FL = "QEL/Filter"
add (FL, "Auto Wah Echo", mode=0, loop=0.6, timeL=sync_time ("1/8."), filterCutoff=0.55,
     filterResonance=0.6, filterDepth=0.55, lfosync=1.0, timeRate=lfo_sync ("1/8"), lfowaveform=wave ("sine"))
add (FL, "Slow Low Pass Sweep", mode=3, loop=0.65, timeL=sync_time ("1/4"), filterCutoff=0.6,
     filterResonance=0.4, filterDepth=0.5, timeRate=lfo_hz (0.1), lfowaveform=wave ("triangle"))
add (FL, "Resonant Square Gate", mode=1, loop=0.55, timeL=sync_time ("1/8"), filterCutoff=0.55,
     filterResonance=0.5, filterDepth=0.6, lfosync=1.0, timeRate=lfo_sync ("1/8"), lfowaveform=wave ("square"))

# The preset folder itself: the plug-in's defaults with a few repeats; a plain place to start.
add ("", "Default", version=4, mode=0, loop=0.6)

SHAPE = [  # folder, count, versions
    ("QEL/Vesk 1", 18, {5}), ("QEL/Delay", 16, {5}), ("QEL/Lo-Fi", 11, {4, 5}), ("QEL/Space FX", 10, {5}),
    ("QEL/Delay Space", 9, {4}), ("QEL/Modulation", 4, {5}), ("QEL/Filter", 3, {5}), ("", 1, {4}),
]

# ---------------------------------------------------------------------------------------------
# JUCE's text forms

LEGAL = set ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-()_+=?!$#@[]/|*%~{}'\\")


def as_float (value):
    """The value as the processor holds it: a 32-bit float, widened back to a double."""
    return struct.unpack ("<f", struct.pack ("<f", value))[0]


def juce_double_text (value):
    """What XmlElement::setAttribute (name, double) writes (JUCE's serialiseDouble)."""
    magnitude = abs (value)
    if magnitude >= 1.0e6 or magnitude <= 1.0e-5:
        if value == 0.0:
            return "0.0"
        raise ValueError ("value outside the fixed-point range: %r" % value)
    if float (int (value)) == value:
        return "%.1f" % value
    if magnitude >= 0.1:
        places = 16
    elif magnitude >= 0.01:
        places = 17
    elif magnitude >= 0.001:
        places = 18
    elif magnitude >= 0.0001:
        places = 19
    else:
        places = 20
    if magnitude >= 1.0:
        raise ValueError ("values lie between 0 and 1: %r" % value)
    text = "%.*f" % (places, value)
    text = text.rstrip ("0")
    if text.endswith ("."):
        text += "0"
    return text


def element_text (tag, attributes, indent):
    """One element without children, as XmlElement::writeElementAsText writes it."""
    out = " " * indent + "<" + tag
    attribute_indent = indent + len (tag) + 1
    line_length = 0
    for name, value in attributes:
        assert set (value) <= LEGAL, value  # nothing in the bank needs escaping
        if line_length > 60:
            out += "\r\n" + " " * attribute_indent
            line_length = 0
        piece = " " + name + "=\"" + value + "\""
        out += piece
        line_length += len (piece)
    return out + "/>"


def preset_attributes (preset):
    attributes = [("version", str (preset.version)), ("presetName", preset.name)]
    for parameter_id, _ in LAYOUT:
        if parameter_id in LOFI_IDS and not preset.lofi_attributes:
            continue
        value = preset.values[parameter_id]
        value = 0.0 if value < 5.0e-5 else round (value, 4)  # tidy numbers; nothing tiny
        assert 0.0 <= value <= 1.0, (preset.name, parameter_id, value)
        attributes.append ((parameter_id, juce_double_text (as_float (value))))
    attributes.append (("path", preset.path))
    return attributes


def bank_text (presets):
    text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<programs>"
    for preset in presets:
        text += "\r\n" + element_text ("QEL-Vesk-X", preset_attributes (preset), 2)
    return text + "\r\n</programs>\r\n"


def check_shape (presets):
    assert len (presets) == 72, len (presets)
    assert len ({p.path.lower() for p in presets}) == 72, "file names must be unique"
    for folder, count, versions in SHAPE:
        members = [p for p in presets if p.folder == folder]
        assert len (members) == count, (folder, len (members))
        assert {p.version for p in members} == versions, folder
    assert sum (1 for p in presets if p.version == 4) == 11
    assert sum (1 for p in presets if p.version == 4 and p.folder == "QEL/Lo-Fi") == 1
    assert sum (1 for p in presets if p.folder == "QEL/Vesk 1" and not p.lofi_attributes) == 1
    for p in presets:  # stay clear of runaway: every loop decays on its own
        fb = max (p.values["feedbackL"], p.values["feedbackR"])
        assert loop_gain (p.mode, fb) < 1.0, p.name


def main():
    check_shape (PRESETS)
    text = bank_text (PRESETS)
    os.makedirs (os.path.dirname (BANK_PATH), exist_ok=True)
    with open (BANK_PATH, "wb") as f:
        f.write (text.encode ("utf-8"))
    print ("wrote %s (%d presets, %d bytes)" % (os.path.normpath (BANK_PATH), len (PRESETS), len (text)))
    return 0


if __name__ == "__main__":
    sys.exit (main())
