#include "FactoryBank.h"

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 #define QEL_HAS_EMBEDDED_FACTORY_BANK 1
#else
 #define QEL_HAS_EMBEDDED_FACTORY_BANK 0
#endif

FactoryBank getFactoryBank()
{
   #if QEL_HAS_EMBEDDED_FACTORY_BANK
    return { BinaryData::factory_QELVeskX_qelveskAll, BinaryData::factory_QELVeskX_qelveskAllSize };
   #else
    return {};
   #endif
}

juce::String getFactoryBankXml()
{
    const auto bank = getFactoryBank();
    if (bank.data == nullptr)
        return {};
    return juce::String::createStringFromData (bank.data, bank.size);
}
