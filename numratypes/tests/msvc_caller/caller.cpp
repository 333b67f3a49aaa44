// A caller built by the Microsoft-ABI compiler, without any runtime library:
// it links against NumraTypes through an import library of the Microsoft
// names, calls every export once and ends with 0, or with the number of the
// first check that failed.
#include "NumraTypes.h"

extern "C" {
// These two system calls are declared by hand with the stdcall convention of the 32-bit system
// libraries, so no platform header is needed here.
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
// The Microsoft compiler refers to this symbol as soon as code uses floating point. The runtime
// library normally defines it, so without one the link would fail.
int _fltused = 0;

// The compiler may emit calls to memset and memcpy by itself, for initialisers and struct copies,
// so both need C linkage and these exact signatures.
void* memset(void* to, int value, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        static_cast<unsigned char*>(to)[i] = static_cast<unsigned char>(value);
    return to;
}
void* memcpy(void* to, const void* from, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        static_cast<unsigned char*>(to)[i] = static_cast<const unsigned char*>(from)[i];
    return to;
}
}

namespace {

// A tiny package: every object comes from a fixed pool.
char g_pool[8192];
// Offset of the next free byte in the pool. It only grows, so an object stays readable until the
// process ends.
unsigned g_used = 0;

// Hands out the next piece of the pool, rounded up to a multiple of 8: 13 bytes advance the offset
// by 16. The offset advances even when the pool is exhausted, so once one request has failed,
// later ones give null too. A request for 0 bytes returns a pointer that the next object shares.
void* Take(unsigned bytes)
{
    void* p = g_pool + g_used;
    g_used += (bytes + 7) & ~7u;
    return g_used <= sizeof g_pool ? p : nullptr;
}

// Sizes are in elements, so a real 3 x 1 matrix takes 24 bytes for its plane. A real matrix has a
// null imaginary plane, and readers must look at isReal before using it.
et_matrix* __cdecl NewMatrix(int rows, int cols, int isReal)
{
    et_matrix* m = static_cast<et_matrix*>(Take(sizeof(et_matrix)));
    m->type = kExternMatrix;
    m->rows = rows;
    m->cols = cols;
    m->isReal = isReal;
    m->real = static_cast<double*>(Take(8 * rows * cols));
    m->imag = isReal ? nullptr : static_cast<double*>(Take(8 * rows * cols));
    return m;
}

et_string* __cdecl NewString(int length)
{
    et_string* s = static_cast<et_string*>(Take(sizeof(et_string)));
    memset(s, 0, sizeof *s);
    s->type = kExternString;
    s->length = length;
    // One byte more than the length leaves room for the terminator, which the length does not
    // count.
    s->text = static_cast<char*>(Take(length + 1));
    return s;
}

// Starts from an empty string object, then gives it a shape and a table of n text pointers. The
// factor 4 is the size of a pointer in a 32-bit build.
et_string* __cdecl NewStringVector(int n, int one, int)
{
    et_string* s = NewString(0);
    s->rows = n;
    s->cols = one;
    s->texts = static_cast<char**>(Take(4 * n));
    return s;
}

// The pool takes nothing back, so releasing a string leaves its bytes as they were.
void __cdecl ReleaseString(et_string*) {}

// Keeps the caller's matrix pointer without copying it, and ignores the name of the variable.
NumraCoefficientPolynomial* __cdecl NewPolynomial(et_string*, et_matrix* coefficients)
{
    auto p = static_cast<NumraCoefficientPolynomial*>(Take(sizeof(NumraCoefficientPolynomial)));
    p->coefficients = coefficients;
    return p;
}

NumraRootPolynomial* __cdecl NewRootPolynomial(et_string*, double re, double im, et_matrix* roots)
{
    auto p = static_cast<NumraRootPolynomial*>(Take(sizeof(NumraRootPolynomial)));
    p->gainReal = re;
    p->gainImag = im;
    p->roots = roots;
    return p;
}

// Of the arguments only the two polynomials are kept; the sizes, the gain matrix and the texts are
// dropped.
et_num_den* __cdecl NewNumDen(int, int, NumraCoefficientPolynomial* num, NumraCoefficientPolynomial* den,
                              et_matrix*, et_string*, et_string*, et_string*)
{
    auto m = static_cast<et_num_den*>(Take(sizeof(et_num_den)));
    m->type = kExternNumDen;
    m->numerator = num;
    m->denominator = den;
    return m;
}

et_zero_pole* __cdecl NewZeroPole(int, int, NumraRootPolynomial* num, NumraRootPolynomial* den, et_matrix*,
                                  et_string*, et_string*, et_string*)
{
    auto m = static_cast<et_zero_pole*>(Take(sizeof(et_zero_pole)));
    m->type = kExternZeroPole;
    m->numerator = num;
    m->denominator = den;
    return m;
}

// Stores the pointers as they come. The unnamed fifth matrix, the initial state, is dropped, so no
// check can read it from the model.
et_state_space* __cdecl NewStateSpace(double ts, et_matrix* a, et_matrix* b, et_matrix* c, et_matrix* d,
                                      et_matrix*, et_string* in, et_string* out, et_string* states)
{
    auto m = static_cast<et_state_space*>(Take(sizeof(et_state_space)));
    m->type = kExternStateSpace;
    m->a = a;
    m->b = b;
    m->c = c;
    m->d = d;
    m->samplingTime = ts;
    m->inputNames = in;
    m->outputNames = out;
    m->stateNames = states;
    return m;
}

// A Zorwell handle made by hand: a master pointer to a block.
struct FakeHandle {
    void* master;
    int block[16];
};

// The handle is the address of the master pointer inside h, so h must stay in place while the
// handle is in use. A copied FakeHandle would still point to the block of the original.
void* HandleOf(FakeHandle& h)
{
    h.master = h.block;
    return &h.master;
}

int Run()
{
    _NumraAPI api;
    // Clearing the table first leaves each callback that is not assigned below as null instead of
    // stack garbage.
    memset(&api, 0, sizeof api);
    api.newMatrix = NewMatrix;
    api.newString = NewString;
    api.newStringVector = NewStringVector;
    api.releaseString = ReleaseString;
    api.newPolynomial = NewPolynomial;
    api.newRootPolynomial = NewRootPolynomial;
    api.newNumDen = NewNumDen;
    api.newZeroPole = NewZeroPole;
    api.newStateSpace = NewStateSpace;

    short** tds;
    char** names;
    int count = 0;
    getNumraTypeList(&tds, &names, &count);
    // The first word of a descriptor is its size in bytes and the second its type word: 0x4050 is
    // the cluster code 0x50 with the label flag 0x4000.
    if (count != 11 || tds[8][0] != 436 || tds[8][1] != 0x4050 || names[6][0] != 'S')
        return 1;

    // One buffer serves both scalars: the real conversion takes the first double, the complex one
    // takes the pair as real and imaginary part.
    double scalar[2] = {2.5, -1.5};
    et_matrix* m = ZWToNumraReal(reinterpret_cast<const char*>(scalar), &api);
    if (!m || m->real[0] != 2.5)
        return 2;
    m = ZWToNumraComplex(reinterpret_cast<const char*>(scalar), &api);
    if (!m || m->isReal || m->imag[0] != -1.5)
        return 3;

    // A 1-D real array of 3 elements.
    FakeHandle vector;
    // An array block is its dimension words followed directly by the elements. The doubles thus
    // start at byte 4, off their natural alignment, and are copied in as bytes.
    vector.block[0] = 3;
    double values[3] = {1.0, 2.0, 3.0};
    memcpy(&vector.block[1], values, sizeof values);
    // The converters take the address of the variable that holds the handle, not the handle
    // itself.
    void* slot = HandleOf(vector);
    m = ZWToNumraMatrix(tds[2], reinterpret_cast<const char*>(&slot), &api);
    if (!m || m->rows != 3 || m->cols != 1 || m->real[2] != 3.0)
        return 4;
    externType* object = ZWToNumraType(tds[2], reinterpret_cast<const char*>(&slot), &api);
    if (!object || *object != kExternMatrix)
        return 5;

    FakeHandle text;
    // A string block is a length and the characters without a terminator. The check of text[2]
    // below shows that the package string got one.
    text.block[0] = 2;
    memcpy(&text.block[1], "ab", 2);
    void* textSlot = HandleOf(text);
    et_string* s = ZWToNumraString(reinterpret_cast<const char*>(&textSlot), &api);
    if (!s || s->text[0] != 'a' || s->text[2] != 0)
        return 6;
    FakeHandle texts;
    texts.block[0] = 1;
    // A string array stores its element handles as 4-byte words, so the cast to int keeps the
    // whole pointer in a 32-bit build.
    texts.block[1] = reinterpret_cast<int>(textSlot);
    void* textsSlot = HandleOf(texts);
    s = ZWToNumraStringArray(tds[7], reinterpret_cast<const char*>(&textsSlot), &api);
    if (!s || s->rows != 1 || s->texts[0][1] != 'b')
        return 7;

    // Transfer function: numerator and denominator the same vector.
    void* tf[4] = {slot, slot, nullptr, nullptr};
    et_num_den* numDen = ZWToNumraTransferFunction(tds[9], reinterpret_cast<const char*>(tf), &api);
    if (!numDen || numDen->denominator->coefficients->real[1] != 2.0)
        return 8;
    // The gain is at byte 0 and the two root arrays at bytes 8 and 12. The gain 2.5 must reach the
    // numerator, while the denominator gets 1.0.
    char zpg[24];
    memset(zpg, 0, sizeof zpg);
    memcpy(zpg, &scalar[0], 8);
    FakeHandle roots;
    roots.block[0] = 0;
    void* rootsSlot = HandleOf(roots);
    memcpy(zpg + 8, &rootsSlot, 4);
    memcpy(zpg + 12, &rootsSlot, 4);
    et_zero_pole* zeroPole = ZWToNumraZeroPoleGain(tds[10], zpg, &api);
    if (!zeroPole || zeroPole->numerator->gainReal != 2.5 || zeroPole->denominator->gainReal != 1.0)
        return 9;
    // Fourteen words make the 56 bytes of the cluster, so an index times 4 is the byte offset:
    // ss[12] is the state names at 48.
    void* ss[14];
    memset(ss, 0, sizeof ss);
    FakeHandle none;
    none.block[0] = 0;
    void* noneSlot = HandleOf(none);
    ss[1] = ss[2] = ss[12] = noneSlot;        // no names
    ss[8] = ss[9] = ss[10] = ss[11] = slot;   // A to D: a 3 x 1 matrix
    et_state_space* model = ZWToNumraStateSpace(tds[8], reinterpret_cast<const char*>(ss), &api);
    if (!model || model->b->rows != 3 || model->stateNames->rows != 0)
        return 10;

    // The other way needs the engine.
    void* engine = LoadLibraryA("zwrt.dll");
    if (!engine)
        return 11;
    SetZWRTModule(static_cast<HINSTANCE__*>(engine));
    double out[2] = {0, 0};
    // From here on m is the vector 1, 2, 3 converted above and s the string array, so a scalar
    // read of m gives its first element.
    if (!NumraToZWReal(reinterpret_cast<const char*>(out), m) || out[0] != 1.0)
        return 12;
    if (!NumraToZWComplex(reinterpret_cast<const char*>(out), m) || out[1] != 0.0)
        return 13;
    void* outSlot = nullptr;
    if (!NumraToZWMatrix(tds[4], reinterpret_cast<const char*>(&outSlot), m) || !outSlot)
        return 14;
    // Following the handle once gives the block, which begins with the dimensions. The
    // two-dimensional descriptor makes the vector come out as 3 by 1.
    int* block = *static_cast<int**>(outSlot);
    if (block[0] != 3 || block[1] != 1)
        return 15;
    void* outText = nullptr;
    if (!NumraToZWString(reinterpret_cast<const char*>(&outText), ZWToNumraString(reinterpret_cast<const char*>(&textSlot), &api)))
        return 16;
    if ((*static_cast<int**>(outText))[0] != 2)
        return 17;
    void* outTexts = nullptr;
    if (!NumraToZWStringArray(tds[7], reinterpret_cast<const char*>(&outTexts), s) ||
        (*static_cast<int**>(outTexts))[0] != 1)
        return 18;
    char tfOut[16];
    memset(tfOut, 0, sizeof tfOut);
    if (!NumraToZWTransferFunction(tds[9], tfOut, numDen))
        return 19;
    char zpgOut[24];
    memset(zpgOut, 0, sizeof zpgOut);
    if (!NumraToZWZeroPoleGain(tds[10], zpgOut, zeroPole))
        return 20;
    char ssOut[56];
    memset(ssOut, 0, sizeof ssOut);
    if (!NumraToZWStateSpace(tds[8], ssOut, model))
        return 21;
    if (!NumraToZWType(tds[0], reinterpret_cast<char*>(out), &m->type) || out[0] != 1.0)
        return 22;
    return 0;
}

} // namespace

// The entry point of the program. No runtime has run before it, so nothing would call constructors
// of globals, and the process ends through ExitProcess with the result of Run as its code.
extern "C" void __cdecl CallerStart()
{
    ExitProcess(static_cast<unsigned>(Run()));
}
