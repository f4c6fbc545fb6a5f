/*
 * Returns the embedded bank as a pointer and size, and as text decoded from those bytes; when a
 * build carries no bank, the text is empty.
 */
#include "engine/documents/FactoryBank.h"

#include <BinaryData.h>

FactoryBank getFactoryBank()
{
    return { BinaryData::factory_QELVeskX_qelveskAll, BinaryData::factory_QELVeskX_qelveskAllSize };
}

juce::String getFactoryBankXml()
{
    const auto bank = getFactoryBank();
    if (bank.data == nullptr)
        return {};
    return juce::String::createStringFromData (bank.data, bank.size);
}
