// NumraTypes: conversions between Zorwell values, described by flattened
// type descriptors, and the objects of the Numra matrix package.
//
// Every function is a cdecl free function exported under its C++ name. The
// package's objects are made through the callback table that the caller
// passes in; Zorwell handles are made and resized through the engine.
#pragma once

#if defined(_MSC_VER) || defined(__MINGW32__)
#define NUMRA_CDECL __cdecl
#else
#define NUMRA_CDECL
#endif

// Kind of a package object; every package record begins with it.
enum externType {
    kExternMatrix = 0,
    kExternString = 1,
    kExternNumDen = 7,
    kExternZeroPole = 8,
    kExternStateSpace = 9,
};

// A rows x cols matrix; elements lie in the planes in storage order.
struct et_matrix {
    externType type;
    int rows;
    int cols;
    int isReal;     // non-zero: no imaginary plane
    double* real;
    double* imag;   // only when isReal is 0
};

// One text (length, text) or a vector of texts (rows, cols, texts).
struct et_string {
    externType type;
    int length;     // bytes without the NUL
    int rows;
    int cols;
    char* text;     // room for length + 1 bytes
    char** texts;   // rows x cols NUL-terminated texts
};

// A polynomial given by its coefficients.
struct NumraCoefficientPolynomial {
    int packageOwned[2];
    et_matrix* coefficients;
};

// A polynomial given by its gain and its roots.
struct NumraRootPolynomial {
    int packageOwned[2];
    double gainReal;
    double gainImag;
    et_matrix* roots;
};

struct et_num_den {
    externType type;
    NumraCoefficientPolynomial* numerator;
    NumraCoefficientPolynomial* denominator;
};

struct et_zero_pole {
    externType type;
    NumraRootPolynomial* numerator;
    NumraRootPolynomial* denominator;
};

struct et_state_space {
    externType type;
    et_matrix* a;
    et_matrix* b;
    et_matrix* c;
    et_matrix* d;
    int packageOwned20;
    double samplingTime;
    int packageOwned32;
    et_string* inputNames;
    et_string* outputNames;
    et_string* stateNames;
};

// The package's callback table; only the named entries are called.
struct _NumraAPI {
    void* unused0[2];
    et_matrix* (NUMRA_CDECL* newMatrix)(int rows, int cols, int isReal);
    void* unused12[2];
    et_string* (NUMRA_CDECL* newString)(int length);
    void* unused24;
    et_string* (NUMRA_CDECL* newStringVector)(int n, int one, int zero);
    void* unused32;
    void (NUMRA_CDECL* releaseString)(et_string* string);
    void* unused40[2];
    NumraCoefficientPolynomial* (NUMRA_CDECL* newPolynomial)(et_string* variable, et_matrix* coefficients);
    void* unused52;
    NumraRootPolynomial* (NUMRA_CDECL* newRootPolynomial)(et_string* variable, double gainReal, double gainImag,
                                                          et_matrix* roots);
    void* unused60;
    et_num_den* (NUMRA_CDECL* newNumDen)(int zero1, int zero2, NumraCoefficientPolynomial* numerator,
                                         NumraCoefficientPolynomial* denominator, et_matrix* gains,
                                         et_string* text1, et_string* text2, et_string* text3);
    void* unused68;
    et_zero_pole* (NUMRA_CDECL* newZeroPole)(int zero1, int zero2, NumraRootPolynomial* numerator,
                                             NumraRootPolynomial* denominator, et_matrix* gains,
                                             et_string* text1, et_string* text2, et_string* text3);
    void* unused76;
    et_state_space* (NUMRA_CDECL* newStateSpace)(double samplingTime, et_matrix* a, et_matrix* b, et_matrix* c,
                                                 et_matrix* d, et_matrix* x0, et_string* inputNames,
                                                 et_string* outputNames, et_string* stateNames);
};

#if defined(__cplusplus) && (__cplusplus >= 201103L || defined(_MSC_VER))
static_assert(sizeof(void*) == 4, "a 32-bit interface");
static_assert(sizeof(et_matrix) == 24, "et_matrix layout");
static_assert(sizeof(et_string) == 24, "et_string layout");
static_assert(__builtin_offsetof(NumraRootPolynomial, gainImag) == 16, "root polynomial layout");
static_assert(__builtin_offsetof(NumraRootPolynomial, roots) == 24, "root polynomial layout");
static_assert(__builtin_offsetof(et_state_space, samplingTime) == 24, "state-space layout");
static_assert(__builtin_offsetof(et_state_space, stateNames) == 44, "state-space layout");
static_assert(__builtin_offsetof(_NumraAPI, newString) == 20, "callback table layout");
static_assert(__builtin_offsetof(_NumraAPI, newPolynomial) == 48, "callback table layout");
static_assert(__builtin_offsetof(_NumraAPI, newStateSpace) == 80, "callback table layout");
#endif

// Engine functions are looked up in this module from now on (the module
// handle of the engine, as HMODULE).
struct HINSTANCE__;
extern "C" void NUMRA_CDECL SetZWRTModule(HINSTANCE__* module);

// The eleven embedded type descriptors and their names; constant tables.
void NUMRA_CDECL getNumraTypeList(short*** descriptors, char*** names, int* count);

// Zorwell value -> new package object, or null.
et_matrix* NUMRA_CDECL ZWToNumraReal(const char* data, const _NumraAPI* api);
et_matrix* NUMRA_CDECL ZWToNumraComplex(const char* data, const _NumraAPI* api);
et_matrix* NUMRA_CDECL ZWToNumraMatrix(const short* td, const char* data, const _NumraAPI* api);
et_string* NUMRA_CDECL ZWToNumraString(const char* data, const _NumraAPI* api);
et_string* NUMRA_CDECL ZWToNumraStringArray(const short* td, const char* data, const _NumraAPI* api);
et_state_space* NUMRA_CDECL ZWToNumraStateSpace(const short* td, const char* data, const _NumraAPI* api);
et_num_den* NUMRA_CDECL ZWToNumraTransferFunction(const short* td, const char* data, const _NumraAPI* api);
et_zero_pole* NUMRA_CDECL ZWToNumraZeroPoleGain(const short* td, const char* data, const _NumraAPI* api);
externType* NUMRA_CDECL ZWToNumraType(const short* td, const char* data, const _NumraAPI* api);

// Package object -> Zorwell value written in place: 1 written, 0 not (or in part).
int NUMRA_CDECL NumraToZWReal(const char* data, const et_matrix* matrix);
int NUMRA_CDECL NumraToZWComplex(const char* data, const et_matrix* matrix);
int NUMRA_CDECL NumraToZWMatrix(const short* td, const char* data, const et_matrix* matrix);
int NUMRA_CDECL NumraToZWString(const char* data, const et_string* string);
int NUMRA_CDECL NumraToZWStringArray(const short* td, const char* data, const et_string* vector);
int NUMRA_CDECL NumraToZWStateSpace(const short* td, const char* data, const et_state_space* model);
int NUMRA_CDECL NumraToZWTransferFunction(const short* td, const char* data, const et_num_den* model);
int NUMRA_CDECL NumraToZWZeroPoleGain(const short* td, const char* data, const et_zero_pole* model);
int NUMRA_CDECL NumraToZWType(const short* td, char* data, const externType* object);
