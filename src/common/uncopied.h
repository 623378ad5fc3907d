#pragma once

// Uncopied<T> holds a member that a copy of its owner starts without: scratch
// that is sized on use, or a journal that belongs to one object only. A copy
// or a copy assignment leaves a default T; a move moves it.

#include <utility>

namespace vizizi {

template <class T>
class Uncopied {
public:
    Uncopied() = default;
    Uncopied(const Uncopied&) {}
    Uncopied& operator=(const Uncopied&) {
        value = T();
        return *this;
    }
    Uncopied(Uncopied&&) noexcept = default;
    Uncopied& operator=(Uncopied&&) noexcept = default;
    ~Uncopied() = default;

    T& operator*() { return value; }
    const T& operator*() const { return value; }
    T* operator->() { return &value; }
    const T* operator->() const { return &value; }

private:
    T value{};
};

}  // namespace vizizi
