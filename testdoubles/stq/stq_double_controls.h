// Test controls of the storage-interface double stq.dll, reached through its
// module handle (the double is loaded at run time, as zwStorage loads it).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
typedef int32_t (*StqDblCountFn)();
typedef int32_t (*StqDblLogFn)(char* buffer, int32_t size);
typedef void (*StqDblVoidFn)();
typedef void (*StqDblThrowAtFn)(const void* object, const char* operation, int32_t nth, int32_t code);
typedef void (*StqDblEntryErrorFn)(const char* entry, int32_t code);
typedef void (*StqDblSetFn)(int32_t value);
typedef void (*StqDblEnvArgsFn)(int32_t* first, int32_t* second, int32_t* nameWasEmpty);
typedef void* (*StqDblNewFn)(const char* kind);
}

class StqDouble {
public:
    explicit StqDouble(HMODULE module) : module_(module) {}

    // Objects of the double alive now.
    int32_t LiveObjects() const { return Get<StqDblCountFn>("StqDblLiveObjects")(); }
    // Every operation called since the last reset, "Interface.operation" per line.
    std::string CallLog() const
    {
        auto fn = Get<StqDblLogFn>("StqDblCallLog");
        std::string text(static_cast<size_t>(fn(nullptr, 0)), '\0');
        fn(text.data(), static_cast<int32_t>(text.size() + 1));
        return text;
    }
    void ClearLog() const { Get<StqDblVoidFn>("StqDblClearLog")(); }
    // The nth call from now of the operation ("Store.commit"), on the object
    // (null: any object), throws the code.
    void ThrowAt(const void* object, const char* operation, int32_t nth, int32_t code) const
    {
        Get<StqDblThrowAtFn>("StqDblThrowAt")(object, operation, nth, code);
    }
    // The entry point reports the code through its error argument (0: none).
    void EntryError(const char* entry, int32_t code) const { Get<StqDblEntryErrorFn>("StqDblEntryError")(entry, code); }
    // Operations only log and return an empty result.
    void DryRun(bool on) const { Get<StqDblSetFn>("StqDblDryRun")(on ? 1 : 0); }
    int32_t InitCalls() const { return Get<StqDblCountFn>("StqDblInitCalls")(); }
    int32_t CleanupCalls() const { return Get<StqDblCountFn>("StqDblCleanupCalls")(); }
    void LastEnvironmentArgs(int32_t* first, int32_t* second, int32_t* nameWasEmpty) const
    {
        Get<StqDblEnvArgsFn>("StqDblLastEnvironmentArgs")(first, second, nameWasEmpty);
    }
    // A new object of an interface kind ("Environment", "Store", "Object",
    // "ExtendedObject", "Schema", "Type", "Definition", "Value",
    // "ValueContainer", "ArrayProperty", "InstList"), with one reference.
    void* New(const char* kind) const { return Get<StqDblNewFn>("StqDblNew")(kind); }
    // Forgets stores, log, scheduled throws and entry errors.
    void Reset() const { Get<StqDblVoidFn>("StqDblReset")(); }

private:
    template <typename Fn>
    Fn Get(const char* name) const
    {
        FARPROC fn = GetProcAddress(module_, name);
        if (!fn) {
            std::fprintf(stderr, "stq double lacks %s\n", name);
            std::abort();
        }
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(fn));
    }
    HMODULE module_;
};
