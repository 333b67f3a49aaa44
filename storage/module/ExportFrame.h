// What every export shares: mapping storage-interface codes, the guard that
// turns every exception into a code, the error-text step, and the helpers
// that hold the interfaces an export obtains.
#pragma once

#include "InterfaceRef.h"
#include "ModuleState.h"
#include "Refnums.h"
#include "stq_interface.h"

#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>

namespace zwstorage {

template <typename T>
using Ref = qx::stq::InterfaceRef<T>;

struct CodeMapping {
    int32_t stqCode;
    int32_t result;
};

// -4112 and -1304 give -2556, the listed codes their result, any other -2500.
int32_t MapStqCode(int32_t code, std::span<const CodeMapping> table = {});
inline int32_t MapStqCode(int32_t code, std::initializer_list<CodeMapping> table)
{
    return MapStqCode(code, std::span<const CodeMapping>(table.begin(), table.size()));
}

// An export's mapping of storage-interface codes.
struct ErrorMap {
    std::span<const CodeMapping> codes;
    int32_t operator()(int32_t code) const { return MapStqCode(code, codes); }
};

// Ends an export's work with its own code (not a storage-interface error).
struct ExportFailure {
    int32_t code;
};

// Throws the code when it is not 0.
inline void Check(int32_t result)
{
    if (result != 0)
        throw ExportFailure{result};
}

// Runs work() (which returns the result) and turns every exception into a
// code: an export's own failure as it stands, storage-interface errors by
// the mapping, everything else (memory, text conversion) -2500.
template <typename Work, typename Map>
int32_t Guarded(Work work, Map map)
{
    try {
        return work();
    } catch (const ExportFailure& e) {
        return e.code;
    } catch (const qx::stq::Exception& e) {
        return map(e.code);
    } catch (...) {
        return kErrGeneric;
    }
}

template <typename Work>
int32_t Guarded(Work work)
{
    return Guarded(work, ErrorMap{});
}

// The extended object interface of an object (a new reference).
qx::stq::ExtendedObject* ExtendedOf(qx::stq::Unknown* object);

// A new cleared block of an int32 count (0) and room for n records of
// recordSize bytes; a count out of range or a handle that cannot be made
// ends the work with the failure code.
HostHandle NewCountedBlock(int32_t n, int32_t recordSize, int32_t failure);

// An interface that the storage interface handed out; a null one ends the
// work with the code.
template <typename T>
T* Required(T* p, int32_t code = kErrGeneric)
{
    if (!p)
        throw ExportFailure{code};
    return p;
}

// The error-text step: writes the operation's name into the error text
// (making it when it is not live) and returns the result, or -2500 when no
// text handle can be had.
int32_t WriteErrorText(HostStringHandle* errorText, const char* operation, int32_t result);

// Whether every handle is live, checked in the order given up to the first
// that is not.
inline bool AllLive(std::initializer_list<const void*> handles)
{
    for (const void* h : handles) {
        if (!IsLive(h))
            return false;
    }
    return true;
}

// The frame of a data-object export: under the module lock, a refnum that
// is not usable gives -2553, a handle argument that is not live -2566 (in
// the order given), and work(object) runs inside the guard with the
// refnum's object.
template <typename Work, typename Map>
int32_t DataObjFrame(DataObjRefnum refnum, std::initializer_list<const void*> handles, Map map, Work work)
{
    ModuleLock lock;
    return Guarded(
        [&] {
            if (!IsUsableDataObj(refnum))
                return kErrRefnum;
            if (!AllLive(handles))
                return kErrArgument;
            Ref<qx::stq::Object> object(Required(RefnumObject(refnum)));
            return work(object.get());
        },
        map);
}

// The same frame on a storage refnum, which is usable when it is live and
// connected; work(store) runs with the storage's store.
template <typename Work, typename Map>
int32_t StorageFrame(StorageRefnum refnum, std::initializer_list<const void*> handles, Map map, Work work)
{
    ModuleLock lock;
    return Guarded(
        [&] {
            if (!IsUsableStorage(refnum))
                return kErrRefnum;
            if (!AllLive(handles))
                return kErrArgument;
            return work((*refnum)->store.get());
        },
        map);
}

} // namespace zwstorage
