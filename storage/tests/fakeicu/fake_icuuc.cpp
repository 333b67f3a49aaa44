// A stand-in for ICU's common library for the failure paths only: one
// build lacks an entry point, the other fails to open every converter.
#include <cstdint>

#define FAKE_EXPORT extern "C" __declspec(dllexport)

FAKE_EXPORT void* ucnv_open_2_4(const char*, int32_t* err)
{
#ifdef FAKEICU_OPEN_FAILS
    *err = 4; // the converter's file is missing
    return nullptr;
#else
    static int converter;
    *err = 0;
    return &converter;
#endif
}
FAKE_EXPORT void ucnv_close_2_4(void*) {}
FAKE_EXPORT void ucnv_setToUCallBack_2_4(void*, void*, const void*, void**, const void**, int32_t*) {}
FAKE_EXPORT void ucnv_cbToUWriteUChars_2_4(void*, const void*, int32_t, int32_t, int32_t*) {}
FAKE_EXPORT int32_t ucnv_toUChars_2_4(void*, void*, int32_t, const char*, int32_t, int32_t*) { return 0; }
FAKE_EXPORT int8_t ucnv_getMinCharSize_2_4(const void*) { return 1; }
FAKE_EXPORT void ucnv_cbFromUWriteBytes_2_4(void*, const char*, int32_t, int32_t, int32_t*) {}
FAKE_EXPORT void ucnv_setFromUCallBack_2_4(void*, void*, const void*, void**, const void**, int32_t*) {}
#ifndef FAKEICU_MISSING_ENTRY
FAKE_EXPORT int32_t ucnv_fromUChars_2_4(void*, char*, int32_t, const void*, int32_t, int32_t*) { return 0; }
#endif
