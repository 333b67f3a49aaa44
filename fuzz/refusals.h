// The refusals of a stand-in allocator in the fuzz targets: the request that
// a target asks it to refuse, and every request above a limit, standing for
// memory that has run out; and whether it refused one.
#pragma once

#include <cstddef>

class Refusals {
public:
    explicit constexpr Refusals(size_t limit) : limit_(limit) {}

    // The next request is refused.
    void RefuseNext() { next_ = true; }

    // Whether a request of size bytes is granted.
    bool Admit(size_t size)
    {
        if (next_ || size > limit_) {
            next_ = false;
            refused_ = true;
            return false;
        }
        return true;
    }

    // Whether a request was refused since the last call; a refusal asked
    // for and not used is dropped.
    bool Take()
    {
        bool was = refused_;
        refused_ = next_ = false;
        return was;
    }

private:
    size_t limit_;
    bool next_ = false;
    bool refused_ = false;
};
