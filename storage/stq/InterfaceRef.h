// Holds one interface pointer of the storage interface and its reference:
// assigning takes over the reference that came with the pointer and releases
// the one held before; destruction releases it. Its layout is one pointer,
// so that a zero-filled field of a refnum block is an empty holder.
#pragma once

#include <utility>

namespace qx::stq {

template <typename T>
class InterfaceRef {
public:
    InterfaceRef() = default;
    explicit InterfaceRef(T* taken) : p_(taken) {}
    InterfaceRef(const InterfaceRef&) = delete;
    InterfaceRef& operator=(const InterfaceRef&) = delete;
    InterfaceRef(InterfaceRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    // A release that fails on the way out of a scope is not reported: it
    // must not end the process.
    ~InterfaceRef()
    {
        try {
            reset();
        } catch (...) {
        }
    }

    InterfaceRef& operator=(T* taken)
    {
        T* old = std::exchange(p_, taken);
        if (old)
            old->release();
        return *this;
    }
    void reset() { *this = nullptr; }
    // Gives up the pointer without releasing it.
    T* detach() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

static_assert(sizeof(InterfaceRef<int>) == sizeof(void*));

} // namespace qx::stq
