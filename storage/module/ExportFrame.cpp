#include "ExportFrame.h"

namespace zwstorage {

int32_t MapStqCode(int32_t code, std::initializer_list<CodeMapping> table)
{
    if (code == -4112 || code == -1304)
        return kErrBusy;
    for (const CodeMapping& m : table) {
        if (m.stqCode == code)
            return m.result;
    }
    return kErrGeneric;
}

int32_t WriteErrorText(HostStringHandle* errorText, const char* operation, int32_t result)
{
    if (!IsLive(reinterpret_cast<HostHandle>(*errorText)))
        *errorText = reinterpret_cast<HostStringHandle>(DSNewHClr(4));
    if (!IsLive(reinterpret_cast<HostHandle>(*errorText)))
        return kErrGeneric;
    LStrPrintf(*errorText, "%s", operation);
    return result;
}

} // namespace zwstorage
