#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: valid preset documents of every format version
(1 to 5), as preset files (tests/fuzz/corpus/preset_file) and as host state blocks
(tests/fuzz/corpus/state_block). Run from anywhere; the output is committed with this script."""

import os
import shutil
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CORPUS = os.path.join(ROOT, "tests", "fuzz", "corpus")

IDS = ["drive", "dryWet", "volume", "timeL", "timeR", "timeSync", "timeOffset", "timeLink", "timeRate",
       "timeWidth", "timeDepth", "filterCutoff", "filterResonance", "filterHighPass", "filterDepth",
       "feedbackL", "feedbackR", "feedbackLink", "optionFx", "optionPingPong", "optionMidiLearn",
       "optionMidiClear", "bypass", "veskMode", "loFiBitDepth", "loFiSampleRate", "lfophase", "lfosync",
       "duckingamount", "sidechainenabled", "lfowaveform", "tab"]
DEFAULTS = {"timeSync": "1.0", "timeLink": "1.0", "filterCutoff": "1.0", "feedbackLink": "1.0",
            "loFiBitDepth": "1.0", "loFiSampleRate": "1.0"}
HALF = {"drive", "dryWet", "volume", "timeL", "timeR", "timeOffset", "timeRate"}


def default_value(param_id):
    return DEFAULTS.get(param_id, "0.5" if param_id in HALF else "0.0")


def attributes(version, extra):
    attrs = [] if version is None else [("version", str(version))]
    attrs.append(("presetName", "Seed v%s" % version))
    values = {i: default_value(i) for i in IDS}
    values.update(extra)
    attrs += [(k, v) for k, v in values.items()]
    return attrs


def element(attrs, maps, root="QEL-Vesk-X", newline="", indent=""):
    text = "<%s" % root + "".join(' %s="%s"' % a for a in attrs)
    if maps is None:
        return text + "/>"
    inner = "".join('%s%s<map param="%s" controllernumber="%s"/>' % (newline, indent * 2, p, c) for p, c in maps)
    midimap = "<midimap/>" if not maps else "<midimap>%s%s%s</midimap>" % (inner, newline, indent)
    return text + ">%s%s%s%s</%s>" % (newline, indent, midimap, newline, root)


SEEDS = {
    "v5_defaults": (5, {}, []),
    "v5_mapped": (5, {"drive": "0.300000011920929", "veskMode": "0.75"}, [("drive", 1), ("volume", 7), ("nothing", 200)]),
    "v4_mode": (4, {"veskMode": "0.3333333"}, []),
    "v3_switches": (3, {"vesk1": "1.0", "vesk2": "1.0"}, [("timeL", 74)]),
    "v2_links": (2, {"feedbackLink": "1.0", "feedbackL": "0.4", "feedbackR": "0.1", "timeL": "0.2"}, []),
    "v1_balance": (1, {"dryWet": "0.5", "volume": "1.0"}, []),
    "no_version": (None, {"dryWet": "0.25"}, None),
}


def main():
    for name in ("preset_file", "state_block"):
        folder = os.path.join(CORPUS, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    for name, (version, extra, maps) in SEEDS.items():
        attrs = attributes(version, extra)
        file_text = '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n' + element(attrs, maps, newline="\r\n", indent="  ") + "\r\n"
        with open(os.path.join(CORPUS, "preset_file", name + ".qelvesk"), "wb") as f:
            f.write(file_text.encode("utf-8"))

        text = ('<?xml version="1.0" encoding="UTF-8"?> ' + element(attrs, maps)).encode("utf-8")
        block = struct.pack("<II", 0x21324356, len(text)) + text + b"\0"
        with open(os.path.join(CORPUS, "state_block", name + ".bin"), "wb") as f:
            f.write(block)


if __name__ == "__main__":
    main()
