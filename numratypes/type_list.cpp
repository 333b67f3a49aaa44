/*
 * Hands out the embedded descriptor and name tables with their count, skipping any output pointer
 * that is null.
 */
#include "NumraTypes.h"
#include "type_table.h"

void getNumraTypeList(short*** descriptors, char*** names, int* count)
{
    using namespace numratypes;
    if (descriptors)
        *descriptors = const_cast<short**>(kTypeDescriptors);
    if (names)
        *names = const_cast<char**>(kTypeNames);
    if (count)
        *count = kTypeCount;
}
