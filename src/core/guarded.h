#pragma once
// A value written on one thread and read on another, behind a mutex. Reads
// return a copy, so no reference escapes the lock.
#include <mutex>
#include <utility>

template<typename T>
class Guarded {
public:
    Guarded() = default;
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    Guarded &operator=(T value)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        return *this;
    }

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

    operator T() const { return get(); }

private:
    mutable std::mutex mutex_;
    T value_{};
};
