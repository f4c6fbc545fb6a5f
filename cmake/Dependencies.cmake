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
