# Everything comes from Debian packages; nothing is downloaded.
find_package (JUCE CONFIG REQUIRED)          # juce-modules-source (7.0.5)

# VST2 through fst's clean-room headers (fst-dev): /usr/include/pluginterfaces/vst2.x
juce_set_vst2_sdk_path (/usr/include)

find_package (PkgConfig REQUIRED)
find_package (PNG REQUIRED)
find_package (JPEG REQUIRED)
find_package (ZLIB REQUIRED)

# DSP code relies on exact float operation order.
set (QEL_FP_FLAGS -ffp-contract=off -fno-fast-math)

# JUCE asks /usr/bin/gsettings (GLib) for the desktop's theme and scale when a program first uses
# its Desktop, with a display or without. Outside a desktop session (CI, xvfb-run) dconf then
# keeps a file in ~/.cache/dconf: in the real home folder, or in a test's temporary one, at times
# after the test has removed it. Every test that can reach JUCE's Desktop runs with GLib's
# settings in memory instead (a CTest property: ENVIRONMENT_MODIFICATION).
set (QEL_TEST_ENVIRONMENT_MODIFICATION "GSETTINGS_BACKEND=set:memory")
