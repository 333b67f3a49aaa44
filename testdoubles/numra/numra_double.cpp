/*
 * Plays the memory manager behind a table of C callbacks: the entries allocate matrices, strings,
 * polynomials and models, and log their calls with the result. They are plain functions without a
 * context argument, so they reach the one living Package through a global pointer. An allocating
 * entry builds its log text, asks StartAllocation whether this allocation may succeed, creates a
 * named record and passes it through Answer. Records and buffers belong to the Package until Clear
 * or its destruction. The Make functions build input data by the same record code, but are neither
 * logged nor counted as allocations.
 */
#include "numra_double.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace numradbl {
namespace {

Package* g_current = nullptr;
constexpr unsigned char kPoison = 0xCD;

// %g keeps six significant digits, so 0.5 logs as 0.5 and 1234567 as 1.23457e+06; expected logs
// must use that form.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Runs after the record has been named, so a log line reads newString(3) -> S1, or ends in null
// when the allocation was refused.
template <typename T>
T* Answer(Package& p, const std::string& call, T* result)
{
    p.Record(call + " -> " + p.NameOf(result));
    return result;
}

Matrix* __cdecl NewMatrixEntry(int32_t rows, int32_t cols, int32_t isReal)
{
    Package& p = Package::Current();
    std::string call = "newMatrix(" + std::to_string(rows) + "," + std::to_string(cols) + "," +
                       std::to_string(isReal) + ")";
    if (rows < 0 || cols < 0)
        p.Fault(call);
    // StartAllocation comes first in the condition, so a call with a negative size still uses up a
    // place in the failure count before it answers null.
    Matrix* m = p.StartAllocation() && rows >= 0 && cols >= 0 ? p.NewMatrix(rows, cols, isReal != 0) : nullptr;
    return Answer(p, call, m);
}

String* __cdecl NewStringEntry(int32_t length)
{
    Package& p = Package::Current();
    std::string call = "newString(" + std::to_string(length) + ")";
    if (length < 0)
        p.Fault(call);
    return Answer(p, call, p.StartAllocation() && length >= 0 ? p.NewString(length) : nullptr);
}

String* __cdecl NewStringVectorEntry(int32_t n, int32_t one, int32_t zero)
{
    Package& p = Package::Current();
    std::string call =
        "newStringVector(" + std::to_string(n) + "," + std::to_string(one) + "," + std::to_string(zero) + ")";
    if (n < 0)
        p.Fault(call);
    return Answer(p, call, p.StartAllocation() && n >= 0 ? p.NewStringVector(n) : nullptr);
}

void __cdecl ReleaseStringEntry(String* string)
{
    Package& p = Package::Current();
    // Logged before the release, which erases the name that the line shows.
    p.Record("releaseString(" + p.NameOf(string) + ")");
    p.ReleaseString(string);
}

Polynomial* __cdecl NewPolynomialEntry(String* variable, Matrix* coefficients)
{
    Package& p = Package::Current();
    std::string call = "newPolynomial(" + p.NameOf(variable) + "," + p.NameOf(coefficients) + ")";
    Polynomial* poly = nullptr;
    if (p.StartAllocation()) {
        // The record stores the pointers as passed, without copying or checking what they refer
        // to; one without a name in the Package appears as ? in the log.
        poly = p.NewRecord<Polynomial>('P');
        *poly = {kPolynomial, variable, coefficients};
    }
    return Answer(p, call, poly);
}

RootPolynomial* __cdecl NewRootPolynomialEntry(String* variable, double gainRe, double gainIm, Matrix* roots)
{
    Package& p = Package::Current();
    std::string call = "newRootPolynomial(" + p.NameOf(variable) + "," + Number(gainRe) + "," + Number(gainIm) +
                       "," + p.NameOf(roots) + ")";
    RootPolynomial* poly = nullptr;
    if (p.StartAllocation()) {
        poly = p.NewRecord<RootPolynomial>('R');
        *poly = {kRootPolynomial, variable, gainRe, gainIm, roots};
    }
    return Answer(p, call, poly);
}

template <typename Poly>
Model<Poly>* NewModel(const char* entry, Kind kind, char letter, int32_t lead0, int32_t lead1, Poly* numerator,
                      Poly* denominator, Matrix* gains, String* t0, String* t1, String* t2)
{
    Package& p = Package::Current();
    std::string call = std::string(entry) + "(" + std::to_string(lead0) + "," + std::to_string(lead1) + "," +
                       p.NameOf(numerator) + "," + p.NameOf(denominator) + "," + p.NameOf(gains) + "," +
                       p.NameOf(t0) + "," + p.NameOf(t1) + "," + p.NameOf(t2) + ")";
    Model<Poly>* model = nullptr;
    if (p.StartAllocation()) {
        model = p.NewRecord<Model<Poly>>(letter);
        *model = {kind, numerator, denominator, {lead0, lead1}, gains, {t0, t1, t2}};
    }
    return Answer(p, call, model);
}

NumDen* __cdecl NewNumDenEntry(int32_t a, int32_t b, Polynomial* num, Polynomial* den, Matrix* g, String* t0,
                               String* t1, String* t2)
{
    return NewModel("newNumDen", kNumDen, 'N', a, b, num, den, g, t0, t1, t2);
}

ZeroPole* __cdecl NewZeroPoleEntry(int32_t a, int32_t b, RootPolynomial* num, RootPolynomial* den, Matrix* g,
                                   String* t0, String* t1, String* t2)
{
    return NewModel("newZeroPole", kZeroPole, 'Z', a, b, num, den, g, t0, t1, t2);
}

StateSpace* __cdecl NewStateSpaceEntry(double samplingTime, Matrix* a, Matrix* b, Matrix* c, Matrix* d, Matrix* x0,
                                       String* inputs, String* outputs, String* states)
{
    Package& p = Package::Current();
    std::string call = "newStateSpace(" + Number(samplingTime) + "," + p.NameOf(a) + "," + p.NameOf(b) + "," +
                       p.NameOf(c) + "," + p.NameOf(d) + "," + p.NameOf(x0) + "," + p.NameOf(inputs) + "," +
                       p.NameOf(outputs) + "," + p.NameOf(states) + ")";
    StateSpace* model = nullptr;
    if (p.StartAllocation()) {
        model = p.NewRecord<StateSpace>('X');
        *model = {kStateSpace, a, b, c, d, x0, samplingTime, 0, inputs, outputs, states};
    }
    return Answer(p, call, model);
}

// One instance per slot, so the fault text can give the offset. The function takes no parameters,
// which works under cdecl whatever arguments were passed, since the caller clears the stack.
template <int Offset>
void __cdecl OtherEntry()
{
    Package::Current().Fault("call of the entry at offset " + std::to_string(Offset));
}

template <int... Offsets>
void FillOthers(CallbackTable& table, std::integer_sequence<int, Offsets...>)
{
    // The table is treated as an array of pointers. The pack holds slot indexes, and times 4 makes
    // them byte offsets for 4-byte pointers: slot 3 reports offset 12. Slots already set are kept.
    void** slots = reinterpret_cast<void**>(&table);
    ((slots[Offsets] = slots[Offsets] ? slots[Offsets] : reinterpret_cast<void*>(&OtherEntry<Offsets * 4>)), ...);
}

} // namespace

Package::Package()
{
    if (g_current) {
        std::fprintf(stderr, "one package double at a time\n");
        std::abort();
    }
    g_current = this;
    table_.newMatrix = NewMatrixEntry;
    table_.newString = NewStringEntry;
    table_.newStringVector = NewStringVectorEntry;
    table_.releaseString = ReleaseStringEntry;
    table_.newPolynomial = NewPolynomialEntry;
    table_.newRootPolynomial = NewRootPolynomialEntry;
    table_.newNumDen = NewNumDenEntry;
    table_.newZeroPole = NewZeroPoleEntry;
    table_.newStateSpace = NewStateSpaceEntry;
    FillOthers(table_, std::make_integer_sequence<int, sizeof(CallbackTable) / sizeof(void*)>());
}

Package::~Package()
{
    g_current = nullptr;
}

Package& Package::Current()
{
    if (!g_current) {
        std::fprintf(stderr, "package entry called without a package double\n");
        std::abort();
    }
    return *g_current;
}

// Looks up the address without reading through it, so a stray or released pointer can be passed
// and gives ?.
std::string Package::NameOf(const void* object) const
{
    if (!object)
        return "null";
    auto it = names_.find(object);
    return it == names_.end() ? "?" : it->second;
}

// failAt_ is compared with the running total and then cleared: with 2, the first allocation
// passes, the second fails and later ones pass. 0 lets all pass.
bool Package::StartAllocation()
{
    ++allocations_;
    if (failAt_ && allocations_ == failAt_) {
        failAt_ = 0;
        return false;
    }
    return true;
}

// Frees the memory behind all pointers handed out so far. Names start again at 1, while the
// allocation total and a pending failure stay as they are.
void Package::Clear()
{
    blocks_.clear();
    names_.clear();
    counts_.clear();
}

void* Package::Block(size_t bytes, bool clear)
{
    // A size of 0 still gets one byte, so that an empty matrix has a valid pointer of its own.
    blocks_.push_back(std::unique_ptr<char[]>(new char[bytes ? bytes : 1]));
    if (clear)
        std::memset(blocks_.back().get(), 0, bytes);
    return blocks_.back().get();
}

char* Package::Text(size_t bytes)
{
    char* text = static_cast<char*>(Block(bytes, false));
    if (poison_)
        std::memset(text, kPoison, bytes);
    return text;
}

// Names count per letter, so the first two matrices are M1 and M2 and the first string is S1. The
// name is what NameOf prints and what ReleaseString checks.
template <typename T>
T* Package::NewRecord(char letter)
{
    T* record = static_cast<T*>(Block(sizeof(T)));
    names_[record] = letter + std::to_string(++counts_[letter]);
    return record;
}

Matrix* Package::NewMatrix(int32_t rows, int32_t cols, bool real)
{
    Matrix* m = NewRecord<Matrix>('M');
    size_t bytes = size_t(rows) * size_t(cols) * sizeof(double);
    *m = {kMatrix, rows, cols, real ? 1 : 0, reinterpret_cast<double*>(Text(bytes)),
          real ? nullptr : reinterpret_cast<double*>(Text(bytes))};
    return m;
}

// length leaves out the terminator, which gets a byte here but is not written.
String* Package::NewString(int32_t length)
{
    String* s = NewRecord<String>('S');
    *s = {kString, length, 0, 0, Text(size_t(length) + 1), nullptr};
    return s;
}

String* Package::NewStringVector(int32_t n)
{
    String* s = NewRecord<String>('V');
    auto texts = static_cast<char**>(Block(size_t(n) * sizeof(char*)));
    *s = {kString, 0, n, 1, nullptr, texts};
    return s;
}

void Package::ReleaseString(String* string)
{
    auto it = names_.find(string);
    // The letter S marks a single string; a string vector is named with V and is refused like an
    // unknown address.
    if (!string || it == names_.end() || it->second[0] != 'S') {
        Fault("release of an unknown string " + NameOf(string));
        return;
    }
    if (string->text)
        Fault("release of " + it->second + " with its text still set");
    // Without its name, a second release of the same record ends in the fault above.
    names_.erase(it);
    std::memset(string, kPoison, sizeof *string); // the text buffer itself stays valid
}

Matrix* Package::MakeMatrix(int32_t rows, int32_t cols, const std::vector<double>& re, const std::vector<double>& im)
{
    Matrix* m = NewMatrix(rows, cols, im.empty());
    // re and im must not hold more than rows times cols values, the size of the buffers.
    std::memcpy(m->re, re.data(), re.size() * sizeof(double));
    if (!im.empty())
        std::memcpy(m->im, im.data(), im.size() * sizeof(double));
    return m;
}

// Keeps an imaginary part even when im is empty, as for a complex matrix without elements, where
// MakeMatrix would build a real one.
Matrix* Package::MakeComplexMatrix(int32_t rows, int32_t cols, const std::vector<double>& re,
                                   const std::vector<double>& im)
{
    Matrix* m = NewMatrix(rows, cols, false);
    std::memcpy(m->re, re.data(), re.size() * sizeof(double));
    std::memcpy(m->im, im.data(), im.size() * sizeof(double));
    return m;
}

String* Package::MakeString(const std::string& text)
{
    String* s = NewString(static_cast<int32_t>(text.size()));
    std::memcpy(s->text, text.c_str(), text.size() + 1);
    return s;
}

String* Package::MakeStringVector(int32_t rows, int32_t cols, const std::vector<std::string>& texts)
{
    String* s = NewStringVector(static_cast<int32_t>(texts.size()));
    // Replaces the shape from NewStringVector; rows times cols should equal the number of texts,
    // for example 2 by 3 with six.
    s->rows = rows;
    s->cols = cols;
    for (size_t i = 0; i < texts.size(); ++i) {
        s->texts[i] = Text(texts[i].size() + 1);
        std::memcpy(s->texts[i], texts[i].c_str(), texts[i].size() + 1);
    }
    return s;
}

Polynomial* Package::MakePolynomial(Matrix* coefficients)
{
    Polynomial* p = NewRecord<Polynomial>('P');
    *p = {kPolynomial, MakeString("x"), coefficients};
    return p;
}

RootPolynomial* Package::MakeRootPolynomial(double gainRe, double gainIm, Matrix* roots)
{
    RootPolynomial* p = NewRecord<RootPolynomial>('R');
    *p = {kRootPolynomial, MakeString("x"), gainRe, gainIm, roots};
    return p;
}

NumDen* Package::MakeNumDen(Polynomial* numerator, Polynomial* denominator)
{
    NumDen* m = NewRecord<NumDen>('N');
    *m = {kNumDen, numerator, denominator, {0, 0}, nullptr, {nullptr, nullptr, nullptr}};
    return m;
}

ZeroPole* Package::MakeZeroPole(RootPolynomial* numerator, RootPolynomial* denominator)
{
    ZeroPole* m = NewRecord<ZeroPole>('Z');
    *m = {kZeroPole, numerator, denominator, {0, 0}, nullptr, {nullptr, nullptr, nullptr}};
    return m;
}

StateSpace* Package::MakeStateSpace(double samplingTime, Matrix* a, Matrix* b, Matrix* c, Matrix* d,
                                    String* inputs, String* outputs, String* states)
{
    StateSpace* m = NewRecord<StateSpace>('X');
    // x0 becomes a column with one row per state name, 3 by 1 for three names and 0 by 1 without
    // names; its values are not set here.
    int32_t n = states ? states->rows * states->cols : 0;
    *m = {kStateSpace, a, b, c, d, NewMatrix(n, 1, true), samplingTime, 0, inputs, outputs, states};
    return m;
}

} // namespace numradbl
