// libFuzzer target: host state blocks, as a host hands them to setStateInformation.
#include "FuzzInstance.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzInstance instance;
    instance.processor().setStateInformation (data, static_cast<int> (size > INT_MAX ? INT_MAX : size));
    instance.checkInvariants();
    return 0;
}
