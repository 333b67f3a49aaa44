// ICU's converter API, loaded at run time from the common library
// "icuuc24" and its data library "icudt24l", found through the registry
// value "icuDir" or by their bare names. The entry points carry ICU's
// versioned names ("ucnv_open_2_4" and so on).
#pragma once

#include "SharedLibrary.h"

#include <cstdint>

namespace qx::vrk::osdep {

using UChar = wchar_t; // UTF-16 unit
using UChar32 = int32_t;
using UErrorCode = int32_t;
struct UConverter;
struct UConverterToUnicodeArgs;
struct UConverterFromUnicodeArgs;

enum : int32_t {
    kIcuStringNotTerminatedWarning = -124,
    kIcuBufferOverflowError = 15,
};
enum : int32_t {
    kIcuReasonUnassigned = 0,
    kIcuReasonIllegal = 1,
    kIcuReasonClose = 4,
};

extern "C" {
typedef void (*UConverterToUCallback)(const void* context, UConverterToUnicodeArgs* args,
                                      const char* codeUnits, int32_t length, int32_t reason,
                                      UErrorCode* err);
typedef void (*UConverterFromUCallback)(const void* context, UConverterFromUnicodeArgs* args,
                                        const UChar* codeUnits, int32_t length, UChar32 codePoint,
                                        int32_t reason, UErrorCode* err);
}

struct IcuApi {
    IcuApi(); // loads and binds, or throws LibraryNotLoaded / WinError
    ~IcuApi(); // closes the kept default converter, then frees the libraries
    IcuApi(const IcuApi&) = delete;
    IcuApi& operator=(const IcuApi&) = delete;

    SharedLibrary data;   // icudt24l
    SharedLibrary common; // icuuc24
    UConverter* (*ucnv_open)(const char* name, UErrorCode* err);
    void (*ucnv_close)(UConverter* converter);
    void (*ucnv_setToUCallBack)(UConverter* converter, UConverterToUCallback action,
                                const void* context, UConverterToUCallback* oldAction,
                                const void** oldContext, UErrorCode* err);
    void (*ucnv_cbToUWriteUChars)(UConverterToUnicodeArgs* args, const UChar* source,
                                  int32_t length, int32_t offsetIndex, UErrorCode* err);
    int32_t (*ucnv_toUChars)(UConverter* converter, UChar* dest, int32_t capacity,
                             const char* source, int32_t length, UErrorCode* err);
    int8_t (*ucnv_getMinCharSize)(const UConverter* converter);
    void (*ucnv_cbFromUWriteBytes)(UConverterFromUnicodeArgs* args, const char* source,
                                   int32_t length, int32_t offsetIndex, UErrorCode* err);
    void (*ucnv_setFromUCallBack)(UConverter* converter, UConverterFromUCallback action,
                                  const void* context, UConverterFromUCallback* oldAction,
                                  const void** oldContext, UErrorCode* err);
    int32_t (*ucnv_fromUChars)(UConverter* converter, char* dest, int32_t capacity,
                               const UChar* source, int32_t length, UErrorCode* err);

    // The default converter of this table's direction, with its substitution
    // callback installed, kept open between conversions (every conversion
    // resets it first).
    UConverter* keptDefault = nullptr;
};

// The substitution context that the exported callbacks receive.
struct SubstitutionContext {
    IcuApi* table;
    void* oldAction;
    const void* oldContext;
    UChar substitution;
};

enum class IcuDirection { ToWide, FromWide };

// The direction's table, made on first use; a failed creation leaves no
// table and throws, so that the next conversion tries again.
IcuApi& IcuTable(IcuDirection direction);
// Destroys both tables (library unload), freeing the ICU libraries.
void ReleaseIcuTables();
// Forgets both tables without freeing anything (process termination).
void AbandonIcuTables();

// Installs a substitution callback on a converter (throws on failure).
using InstallCallback = void (*)(IcuApi& icu, UConverter* converter);


// The converter for one conversion, with the callback installed: for locale
// "" the table's kept default converter, else one opened for the conversion
// and closed (freeing its context) when the holder goes. A converter that
// cannot be opened throws InvalidLocale.
class IcuConverter {
public:
    IcuConverter(IcuApi& icu, const char* locale, InstallCallback install);
    IcuConverter(const IcuConverter&) = delete;
    IcuConverter& operator=(const IcuConverter&) = delete;
    ~IcuConverter();
    UConverter* get() const { return converter_; }

private:
    IcuApi& icu_;
    UConverter* converter_;
    bool kept_;
};

} // namespace qx::vrk::osdep

// The substitution callbacks, exported by the library.
extern "C" {
void* CallBackToUOpenContext(qx::vrk::osdep::IcuApi* table);
void CallBackToU(const void* context, qx::vrk::osdep::UConverterToUnicodeArgs* args,
                 const char* codeUnits, int32_t length, int32_t reason,
                 qx::vrk::osdep::UErrorCode* err);
void* CallBackFromUOpenContext(qx::vrk::osdep::IcuApi* table);
void CallBackFromU(const void* context, qx::vrk::osdep::UConverterFromUnicodeArgs* args,
                   const qx::vrk::osdep::UChar* codeUnits, int32_t length,
                   qx::vrk::osdep::UChar32 codePoint, int32_t reason,
                   qx::vrk::osdep::UErrorCode* err);
}
