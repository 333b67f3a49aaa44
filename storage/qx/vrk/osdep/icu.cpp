/*
 * Loads ICU at run time and supplies converters that replace unconvertible input with a
 * substitution character. IcuTable creates one table per direction on demand; an IcuConverter then
 * takes that table's kept default converter or opens one by name and has the callback installed on
 * it. ICU later calls back with the context, which holds the table pointer needed to write the
 * substitution. A table must therefore outlive its converters.
 */
#include "icu.h"

#include "Exception.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qx::vrk::osdep {

namespace {

constexpr const char* kDataLibrary = "icudt24l";
constexpr const char* kCommonLibrary = "icuuc24";
constexpr std::size_t kPathChars = 260;

// "icuDir" of "Software\Corvane\Common\VRK Shared", when it is a REG_SZ value.
bool ReadIcuDir(std::vector<char>& dir)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Common\\VRK Shared", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the size; the second reads the data into a buffer made to fit.
    bool ok = RegQueryValueExA(key, "icuDir", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        // The extra byte leaves room for a terminator, since registry strings need not be stored
        // with one: 10 bytes of data give an 11-byte buffer with dir[10] set to zero.
        dir.assign(size + 1, '\0');
        ok = RegQueryValueExA(key, "icuDir", nullptr, &type, reinterpret_cast<BYTE*>(dir.data()), &size) ==
                 ERROR_SUCCESS &&
             type == REG_SZ;
        if (ok)
            dir[size < dir.size() ? size : dir.size() - 1] = '\0';
    }
    RegCloseKey(key);
    return ok;
}

// Loads dir\name; a path that does not fit counts as a failed load.
bool LoadFromDir(const char* dir, const char* name, SharedLibrary& into)
{
    char path[kPathChars];
    int n = std::snprintf(path, sizeof path, "%s\\%s", dir, name);
    // snprintf returns the length the whole path needs, so 260 or more means that it was cut; 259
    // characters is the longest path accepted.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path)
        return false;
    SharedLibrary loaded(path);
    into.swap(loaded);
    return into.isLoaded();
}

bool LoadBoth(const char* dir, SharedLibrary& data, SharedLibrary& common)
{
    SharedLibrary d, c;
    // Without a directory the bare names leave the search to Windows. In both cases the common
    // library is tried only after the data library has loaded.
    bool ok = dir ? LoadFromDir(dir, kDataLibrary, d) && LoadFromDir(dir, kCommonLibrary, c)
                  : (SharedLibrary(kDataLibrary).swap(d), d.isLoaded()) &&
                        (SharedLibrary(kCommonLibrary).swap(c), c.isLoaded());
    // The caller's holders change only when both libraries are loaded, so a pair never mixes two
    // attempts.
    if (ok) {
        data.swap(d);
        common.swap(c);
    }
    return ok; // what a failed attempt loaded is freed with d and c
}

// For example, "ucnv_open" is looked up as "ucnv_open_2_4". A missing entry makes getProc throw,
// so a finished table has no unbound slot.
template <typename Fn>
void Bind(const SharedLibrary& library, Fn& slot, const char* name)
{
    char versioned[64];
    std::snprintf(versioned, sizeof versioned, "%s_2_4", name);
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(library.getProc(versioned)));
}

// Index 0 serves conversion to wide text and index 1 conversion from it; each table has its own
// library handles and kept converter.
std::unique_ptr<IcuApi> gTables[2];

} // namespace

IcuApi::IcuApi()
{
    std::vector<char> dir;
    // A missing registry value and a failed load from its directory both fall back to the bare
    // names.
    bool loaded = ReadIcuDir(dir) && LoadBoth(dir.data(), data, common);
    if (!loaded)
        loaded = LoadBoth(nullptr, data, common);
    if (!loaded)
        QX_VRK_THROW(exception::LibraryNotLoaded());

    Bind(common, ucnv_setToUCallBack, "ucnv_setToUCallBack");
    Bind(common, ucnv_open, "ucnv_open");
    Bind(common, ucnv_close, "ucnv_close");
    Bind(common, ucnv_cbToUWriteUChars, "ucnv_cbToUWriteUChars");
    Bind(common, ucnv_toUChars, "ucnv_toUChars");
    Bind(common, ucnv_getMinCharSize, "ucnv_getMinCharSize");
    Bind(common, ucnv_cbFromUWriteBytes, "ucnv_cbFromUWriteBytes");
    Bind(common, ucnv_setFromUCallBack, "ucnv_setFromUCallBack");
    Bind(common, ucnv_fromUChars, "ucnv_fromUChars");
}

IcuApi::~IcuApi()
{
    // This body runs before the members are destroyed, so the common library is still loaded when
    // its ucnv_close is called.
    if (keptDefault)
        ucnv_close(keptDefault);
}

IcuApi& IcuTable(IcuDirection direction)
{
    auto& table = gTables[direction == IcuDirection::ToWide ? 0 : 1];
    if (!table)
        table = std::make_unique<IcuApi>();
    return *table;
}

void ReleaseIcuTables()
{
    gTables[0].reset();
    gTables[1].reset();
}

IcuConverter::IcuConverter(IcuApi& icu, const char* locale, InstallCallback install)
    : icu_(icu), converter_(nullptr), kept_(*locale == 0)
{
    // The kept converter already carries the callback and its context; installing again would
    // allocate another context.
    if (kept_ && icu.keptDefault) {
        converter_ = icu.keptDefault;
        return;
    }
    UErrorCode status = 0;
    // A null name makes ICU open its default converter.
    UConverter* opened = icu.ucnv_open(kept_ ? nullptr : locale, &status);
    // ICU warnings are negative and do not count as failures; only positive codes do.
    if (status > 0 || !opened) {
        if (opened)
            icu.ucnv_close(opened);
        QX_VRK_THROW(exception::InvalidLocale());
    }
    try {
        install(icu, opened);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the converter has to be
        // closed here.
        icu.ucnv_close(opened);
        throw;
    }
    converter_ = opened;
    // It is stored only after the callback is installed, so later conversions cannot pick up a
    // half-prepared converter.
    if (kept_)
        icu.keptDefault = opened;
}

IcuConverter::~IcuConverter()
{
    // A kept converter belongs to the table and stays open for the next conversion.
    if (!kept_)
        icu_.ucnv_close(converter_);
}

void AbandonIcuTables()
{
    (void)gTables[0].release();
    (void)gTables[1].release();
}

} // namespace qx::vrk::osdep

using namespace qx::vrk::osdep;

namespace {

void* OpenContext(IcuApi* table)
{
    auto* context = static_cast<SubstitutionContext*>(std::malloc(sizeof(SubstitutionContext)));
    // The old callback fields start null and are filled in when the setter installs the new
    // callback.
    if (context)
        *context = SubstitutionContext{table, nullptr, nullptr, u'?'};
    return context;
}

} // namespace

extern "C" void* CallBackToUOpenContext(IcuApi* table)
{
    return OpenContext(table);
}

extern "C" void* CallBackFromUOpenContext(IcuApi* table)
{
    return OpenContext(table);
}

extern "C" void CallBackToU(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                            int32_t reason, UErrorCode* err)
{
    auto* c = static_cast<const SubstitutionContext*>(context);
    if (!c)
        return;
    // Clearing the error lets ICU continue after the bad input, and the write may then set an
    // error of its own. For other reasons the error stays as ICU passed it.
    if (reason == kIcuReasonUnassigned || reason == kIcuReasonIllegal) {
        *err = 0;
        c->table->ucnv_cbToUWriteUChars(args, &c->substitution, 1, 0, err);
    } else if (reason == kIcuReasonClose) {
        // ICU reports the close while the converter is being closed, which is the last use of the
        // context.
        std::free(const_cast<void*>(context));
    }
}

extern "C" void CallBackFromU(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                              UChar32, int32_t reason, UErrorCode* err)
{
    auto* c = static_cast<const SubstitutionContext*>(context);
    if (!c)
        return;
    if (reason == kIcuReasonUnassigned || reason == kIcuReasonIllegal) {
        *err = 0;
        // The byte writer needs a char, so the stored UTF-16 unit is narrowed; "?" fits in one
        // byte.
        const char substitution = static_cast<char>(c->substitution);
        c->table->ucnv_cbFromUWriteBytes(args, &substitution, 1, 0, err);
    } else if (reason == kIcuReasonClose) {
        std::free(const_cast<void*>(context));
    }
}
