// The reference counting, query and logging that every object of the
// double shares.
#pragma once

#include "DoubleState.h"
#include "stq_interface.h"

#include <atomic>
#include <cstring>
#include <string>

namespace stqdbl {

using namespace qx::stq;

// Logs "Kind.operation" and returns from the calling operation with an
// empty result when the call is a dry run.
#define STQDBL_OP(op, ...)                                   \
    do {                                                     \
        if (::stqdbl::Enter(this->self(), this->kind(), op)) \
            return __VA_ARGS__;                              \
    } while (0)

template <typename Primary, typename... More>
class Counted : public Primary, public More... {
public:
    Counted() { LiveAdd(1); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    virtual ~Counted() { LiveAdd(-1); }

    Unknown* query(const Iid& iid) override
    {
        STQDBL_OP("query", nullptr);
        Unknown* facet = facetFor(iid);
        if (!facet)
            throw Exception(-1000);
        refs_.fetch_add(1);
        return facet;
    }
    int32_t addRef() override
    {
        STQDBL_OP("addRef", 0);
        return refs_.fetch_add(1) + 1;
    }
    // The reference is dropped first: a release made to fail has still
    // released.
    int32_t release() override
    {
        const void* me = self();
        const char* k = kind();
        if (DryRun()) {
            Enter(me, k, "release");
            return 0;
        }
        int32_t left = refs_.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        Enter(me, k, "release");
        return left;
    }

    virtual const char* kind() const = 0;
    const void* self() const { return static_cast<const Primary*>(this); }

protected:
    // The interface that the identifier names, or null.
    virtual Unknown* facetFor(const Iid&) { return nullptr; }

private:
    std::atomic<int32_t> refs_{1};
};

// Releases a reference that the double holds itself.
inline void ReleaseQuietly(Unknown* object)
{
    Quiet quiet;
    object->release();
}

inline bool SameIid(const Iid& a, const Iid& b)
{
    return std::memcmp(&a, &b, sizeof(Iid)) == 0;
}

inline vrk::WString W(const std::wstring& text)
{
    return vrk::WString(text.c_str());
}

inline std::wstring S(const vrk::WString& text)
{
    return std::wstring(text.c_str(), text.length());
}

} // namespace stqdbl
