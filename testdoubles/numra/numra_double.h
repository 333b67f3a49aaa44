// A stand-in for the Numra matrix package: the callback table that its
// callers pass to the conversion library, and the records that its
// constructors return, laid out as the library reads them. Every call
// through the table is logged; any constructor call can be made to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace numradbl {

enum Kind : int32_t {
    kMatrix = 0,
    kString = 1,
    kNumDen = 7,
    kZeroPole = 8,
    kStateSpace = 9,
    kPolynomial = 100,       // the package's own kinds, never converted
    kRootPolynomial = 101,
};

struct Matrix {
    int32_t kind;
    int32_t rows;
    int32_t cols;
    int32_t isReal;
    double* re;
    double* im;
};
static_assert(offsetof(Matrix, rows) == 4 && offsetof(Matrix, cols) == 8 && offsetof(Matrix, isReal) == 12 &&
              offsetof(Matrix, re) == 16 && offsetof(Matrix, im) == 20);

// One text (length, text) or a vector of texts (rows, cols, texts).
struct String {
    int32_t kind;
    int32_t length;
    int32_t rows;
    int32_t cols;
    char* text;
    char** texts;
};
static_assert(offsetof(String, length) == 4 && offsetof(String, rows) == 8 && offsetof(String, cols) == 12 &&
              offsetof(String, text) == 16 && offsetof(String, texts) == 20);

struct Polynomial {
    int32_t kind;
    String* variable;
    Matrix* coefficients;
};
static_assert(offsetof(Polynomial, coefficients) == 8);

struct RootPolynomial {
    int32_t kind;
    String* variable;
    double gainRe;
    double gainIm;
    Matrix* roots;
};
static_assert(offsetof(RootPolynomial, gainRe) == 8 && offsetof(RootPolynomial, gainIm) == 16 &&
              offsetof(RootPolynomial, roots) == 24);

// The transfer-function and zero-pole-gain models, with what the package
// keeps of its constructor's further arguments.
template <typename Poly>
struct Model {
    int32_t kind;
    Poly* numerator;
    Poly* denominator;
    int32_t lead[2];
    Matrix* gains;
    String* texts[3];
};
using NumDen = Model<Polynomial>;
using ZeroPole = Model<RootPolynomial>;
static_assert(offsetof(NumDen, numerator) == 4 && offsetof(NumDen, denominator) == 8);
static_assert(offsetof(ZeroPole, numerator) == 4 && offsetof(ZeroPole, denominator) == 8);

struct StateSpace {
    int32_t kind;
    Matrix* a;
    Matrix* b;
    Matrix* c;
    Matrix* d;
    Matrix* x0;
    double samplingTime;
    int32_t spare;
    String* inputs;
    String* outputs;
    String* states;
};
static_assert(offsetof(StateSpace, a) == 4 && offsetof(StateSpace, b) == 8 && offsetof(StateSpace, c) == 12 &&
              offsetof(StateSpace, d) == 16 && offsetof(StateSpace, samplingTime) == 24 &&
              offsetof(StateSpace, inputs) == 36 && offsetof(StateSpace, outputs) == 40 &&
              offsetof(StateSpace, states) == 44);

// The callback table: cdecl entries; the slots between them are traps
// that report a call of an entry the library must not use.
struct CallbackTable {
    void* other0[2];
    Matrix* (__cdecl* newMatrix)(int32_t rows, int32_t cols, int32_t isReal);
    void* other12[2];
    String* (__cdecl* newString)(int32_t length);
    void* other24;
    String* (__cdecl* newStringVector)(int32_t n, int32_t one, int32_t zero);
    void* other32;
    void (__cdecl* releaseString)(String* string);
    void* other40[2];
    Polynomial* (__cdecl* newPolynomial)(String* variable, Matrix* coefficients);
    void* other52;
    RootPolynomial* (__cdecl* newRootPolynomial)(String* variable, double gainRe, double gainIm, Matrix* roots);
    void* other60;
    NumDen* (__cdecl* newNumDen)(int32_t, int32_t, Polynomial*, Polynomial*, Matrix*, String*, String*, String*);
    void* other68;
    ZeroPole* (__cdecl* newZeroPole)(int32_t, int32_t, RootPolynomial*, RootPolynomial*, Matrix*, String*, String*,
                                     String*);
    void* other76;
    StateSpace* (__cdecl* newStateSpace)(double samplingTime, Matrix* a, Matrix* b, Matrix* c, Matrix* d,
                                         Matrix* x0, String* inputs, String* outputs, String* states);
    void* other84[12];
};
static_assert(offsetof(CallbackTable, newMatrix) == 8 && offsetof(CallbackTable, newString) == 20 &&
              offsetof(CallbackTable, newStringVector) == 28 && offsetof(CallbackTable, releaseString) == 36 &&
              offsetof(CallbackTable, newPolynomial) == 48 && offsetof(CallbackTable, newRootPolynomial) == 56 &&
              offsetof(CallbackTable, newNumDen) == 64 && offsetof(CallbackTable, newZeroPole) == 72 &&
              offsetof(CallbackTable, newStateSpace) == 80);

// The package of one test. While it lives it answers every call through
// its table; it owns every object it made and frees them at the end.
class Package {
public:
    Package();
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const CallbackTable* Table() const { return &table_; }
    template <typename Api>
    const Api* ApiAs() const
    {
        return reinterpret_cast<const Api*>(&table_);
    }

    // One line per call through the table, e.g. "newMatrix(2,3,0) -> M1";
    // objects are named by kind letter and creation number.
    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // The name of an object in the log ("M1"), or "null".
    std::string NameOf(const void* object) const;
    // Misuse seen: calls of other entries, releases of unknown strings or
    // of strings whose text pointer was left set.
    const std::vector<std::string>& Faults() const { return faults_; }

    // Constructor calls through the table so far.
    int Allocations() const { return allocations_; }
    // The nth constructor call from now returns null (0: none).
    void FailAllocation(int nth) { failAt_ = nth > 0 ? allocations_ + nth : 0; }
    // New planes and texts are filled with a pattern unless turned off.
    void SetPoison(bool on) { poison_ = on; }
    // Frees every object made so far.
    void Clear();

    // Objects that a test hands to the library, made without the table.
    Matrix* MakeMatrix(int32_t rows, int32_t cols, const std::vector<double>& re, const std::vector<double>& im = {});
    Matrix* MakeComplexMatrix(int32_t rows, int32_t cols, const std::vector<double>& re, const std::vector<double>& im);
    String* MakeString(const std::string& text);
    String* MakeStringVector(int32_t rows, int32_t cols, const std::vector<std::string>& texts);
    Polynomial* MakePolynomial(Matrix* coefficients);
    RootPolynomial* MakeRootPolynomial(double gainRe, double gainIm, Matrix* roots);
    NumDen* MakeNumDen(Polynomial* numerator, Polynomial* denominator);
    ZeroPole* MakeZeroPole(RootPolynomial* numerator, RootPolynomial* denominator);
    StateSpace* MakeStateSpace(double samplingTime, Matrix* a, Matrix* b, Matrix* c, Matrix* d, String* inputs,
                               String* outputs, String* states);

    // Used by the table's entries.
    static Package& Current();
    bool StartAllocation();
    void Record(const std::string& line) { log_.push_back(line); }
    void Fault(const std::string& what) { faults_.push_back(what); }
    template <typename T>
    T* NewRecord(char letter);
    Matrix* NewMatrix(int32_t rows, int32_t cols, bool real);
    String* NewString(int32_t length);
    String* NewStringVector(int32_t n);
    void ReleaseString(String* string);

private:
    void* Block(size_t bytes, bool clear = true);
    char* Text(size_t bytes);

    CallbackTable table_{};
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::map<const void*, std::string> names_;
    std::map<char, int> counts_;
    std::vector<std::string> log_;
    std::vector<std::string> faults_;
    int allocations_ = 0;
    int failAt_ = 0;
    bool poison_ = true;
};

} // namespace numradbl
