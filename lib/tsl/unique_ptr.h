#pragma once
#include <utility>

#include "engine/core/object/assert.h"

namespace tsl {

// An owning scoped pointer. Reaching through an empty one is a program
// error: it reports "ptr_ != pointer()" and stops, in every build.
template <class T>
class unique_ptr {
public:
    using pointer = T*;

    unique_ptr() = default;
    explicit unique_ptr(pointer p) : ptr_(p) {}
    unique_ptr(unique_ptr&& other) noexcept : ptr_(other.release()) {}
    unique_ptr& operator=(unique_ptr&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    unique_ptr(const unique_ptr&) = delete;
    unique_ptr& operator=(const unique_ptr&) = delete;
    ~unique_ptr() { reset(); }

    // Deletes the held object (if any) and holds p.
    void reset(pointer p = pointer())
    {
        pointer old = std::exchange(ptr_, p);
        delete old;
    }
    pointer release() { return std::exchange(ptr_, pointer()); }
    pointer get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != pointer(); }

    T& operator*() const
    {
        check();
        return *ptr_;
    }
    pointer operator->() const
    {
        check();
        return ptr_;
    }

private:
    void check() const
    {
        if (ptr_ == pointer())
            assertFailed("lib\\tsl/unique_ptr", 268, "%s(%d): %s", "lib\\tsl/unique_ptr", 268, "ptr_ != pointer()");
    }

    pointer ptr_ = pointer();
};

} // namespace tsl
