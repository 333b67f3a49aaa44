// A module that calls the engine through the binding layer, as the product's
// modules do; tests reach its entry points and slots through two exports.
#include "host_binding.h"
#include "zwrt_api.h"

#include <cstring>

extern "C" {
int64_t ZwDblEcho64(int64_t value, int32_t add);
double ZwDblScale(double value, int32_t factor, float offset);
int32_t ZwDblIdentity(int32_t value);

#define RECORD(name) extern HostImportRecord _zw_rec_##name;
RECORD(StrLen) RECORD(MoveBlock) RECORD(LStrPrintf) RECORD(SPrintf) RECORD(DBPrintf)
RECORD(DSNewHandle) RECORD(DSDisposeHandle) RECORD(ZwDblEcho64) RECORD(ZwDblScale) RECORD(ZwDblIdentity)
#undef RECORD
}

namespace {

struct Entry {
    const char* name;
    void* entry;
    HostImportRecord* record;
};

#define ENTRY(name) {#name, reinterpret_cast<void*>(&name), &_zw_rec_##name}
const Entry kEntries[] = {
    ENTRY(StrLen), ENTRY(MoveBlock), ENTRY(LStrPrintf), ENTRY(SPrintf), ENTRY(DBPrintf),
    ENTRY(DSNewHandle), ENTRY(DSDisposeHandle), ENTRY(ZwDblEcho64), ENTRY(ZwDblScale), ENTRY(ZwDblIdentity),
};
#undef ENTRY

const Entry* Find(const char* name)
{
    for (const Entry& e : kEntries)
        if (!std::strcmp(e.name, name))
            return &e;
    return nullptr;
}

} // namespace

// The entry point of a bound function, to be called exactly like the engine function.
extern "C" __declspec(dllexport) void* ProbeEntry(const char* name)
{
    const Entry* e = Find(name);
    return e ? e->entry : nullptr;
}

// The record of a bound function (its slot, then its name).
extern "C" __declspec(dllexport) HostImportRecord* ProbeRecord(const char* name)
{
    const Entry* e = Find(name);
    return e ? e->record : nullptr;
}
