/*
 * Turns storage-interface codes into export results and supplies the steps that end an export's
 * work by throwing ExportFailure, which Guarded catches.
 */
#include "ExportFrame.h"

#include "EngineText.h"

namespace zwstorage {

int32_t MapStqCode(int32_t code, std::span<const CodeMapping> table)
{
    // Tested before the table, so no map can give these two another result.
    if (code == -4112 || code == -1304)
        return kErrBusy;
    for (const CodeMapping& m : table) {
        if (m.stqCode == code)
            return m.result;
    }
    return kErrGeneric;
}

qx::stq::ExtendedObject* ExtendedOf(qx::stq::Unknown* object)
{
    return static_cast<qx::stq::ExtendedObject*>(Required(object->query(qx::stq::kExtendedObjectIid)));
}

HostHandle NewCountedBlock(int32_t n, int32_t recordSize, int32_t failure)
{
    // Dividing keeps the size within int32: at 24 bytes a record, n may reach 89478485.
    if (n < 0 || n > (0x7FFFFFFF - 4) / recordSize)
        throw ExportFailure{failure};
    HostHandle block = DSNewHClr(recordSize * n + 4);
    if (!IsLive(block))
        throw ExportFailure{failure};
    return block;
}

int32_t WriteErrorText(HostStringHandle* errorText, const char* operation, int32_t result)
{
    if (!errorText || !EnsureText(errorText))
        return kErrGeneric;
    LStrPrintf(*errorText, "%s", operation);
    return result;
}

} // namespace zwstorage
