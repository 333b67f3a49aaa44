// The storage-interface double loaded by the test, with its environment.
#pragma once

#include "InterfaceRef.h"
#include "stq_interface.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace storagetest {

template <typename T>
using Ref = qx::stq::InterfaceRef<T>;

class StqDoubleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(BinPath("stq\\stq.dll").c_str());
        ASSERT_NE(module_, nullptr);
        stq_.emplace(module_);
        stq_->Reset();
        auto get = reinterpret_cast<qx::stq::StqGetEnvironmentFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "stqGetEnvironment")));
        vrk::WString empty;
        int32_t err = 0;
        env_ = get(104, &empty, 4228928, &err);
        ASSERT_EQ(err, 0);
    }
    void TearDown() override
    {
        // The environment goes first: its object would otherwise still be live at the count, and
        // its release runs code of the DLL, which must still be loaded. A derived fixture drops
        // its own references before calling this.
        env_.reset();
        EXPECT_EQ(stq_->LiveObjects(), 0);
        FreeLibrary(module_);
    }
    static qx::stq::ExtendedObject* Extend(qx::stq::Unknown* u)
    {
        // The result is a counted reference that the caller puts into a Ref.
        return static_cast<qx::stq::ExtendedObject*>(u->query(qx::stq::kExtendedObjectIid));
    }
    // The code that f throws, or 0.
    static int32_t CodeOf(const std::function<void()>& f)
    {
        // Other exception types pass through and fail the test, so 0 normally means that f came to
        // its end.
        try {
            f();
        } catch (const qx::stq::Exception& e) {
            return e.code;
        }
        return 0;
    }

    HMODULE module_ = nullptr;
    std::optional<StqDouble> stq_;
    Ref<qx::stq::Environment> env_;
};

} // namespace storagetest
