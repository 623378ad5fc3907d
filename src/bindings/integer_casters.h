#pragma once

// The converter of every integer that Python passes to the module: node ids,
// budgets, seeds, distances, the integer fields of the settings and records,
// the elements of node sets, and the 64-bit arguments of deterministic_seed.
//
// It takes what Python's own indexing takes: an int (bool and other
// subclasses of int included) or an object with __index__. Anything else
// fails to convert, so the call raises TypeError before it starts. The
// library's own converter would fall back to __int__, which truncates:
// Decimal("1.9") would pass as 1 and Fraction(7, 2) as 3. A value outside
// the range of the native type fails to convert, as before.
//
// What __index__ raises is passed on unchanged, as operator.index does: a
// KeyboardInterrupt stays a KeyboardInterrupt, a MemoryError a MemoryError,
// and an __index__ that returns something other than an int gives Python's
// own TypeError. Throwing error_already_set takes the pending exception
// over (no error stays set while the call goes on) and the library's call
// dispatch raises it again, without trying another conversion.
//
// Every file of the binding layer includes this header before it converts
// an integer (casters.h includes it), so that one converter serves each type
// across the module.

#include <pybind11/pybind11.h>

#include <limits>
#include <type_traits>

namespace pybind11::detail {

template <class T>
class index_caster {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);

public:
    bool load(handle src, bool /*convert*/) {
        if (!src || !(PyLong_Check(src.ptr()) || PyIndex_Check(src.ptr()))) {
            return false;
        }
        // The int itself, or the int that __index__ returns.
        const object index = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!index) {
            throw error_already_set();
        }
        if constexpr (std::is_signed_v<T>) {
            const long long number = PyLong_AsLongLong(index.ptr());
            if (number == -1 && PyErr_Occurred() != nullptr) {
                PyErr_Clear();
                return false;
            }
            if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max()) {
                return false;
            }
            value = static_cast<T>(number);
        } else {
            const unsigned long long number = PyLong_AsUnsignedLongLong(index.ptr());
            if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
                PyErr_Clear();
                return false;
            }
            if (number > std::numeric_limits<T>::max()) {
                return false;
            }
            value = static_cast<T>(number);
        }
        return true;
    }

    static handle cast(T src, return_value_policy /*policy*/, handle /*parent*/) {
        if constexpr (std::is_signed_v<T>) {
            return PyLong_FromLongLong(src);
        } else {
            return PyLong_FromUnsignedLongLong(src);
        }
    }

    // The library's own names, so that signatures read as they always have.
    PYBIND11_TYPE_CASTER(T, io_name("typing.SupportsInt | typing.SupportsIndex", "int"));
};

template <>
class type_caster<signed char> : public index_caster<signed char> {};
template <>
class type_caster<unsigned char> : public index_caster<unsigned char> {};
template <>
class type_caster<short> : public index_caster<short> {};
template <>
class type_caster<unsigned short> : public index_caster<unsigned short> {};
template <>
class type_caster<int> : public index_caster<int> {};
template <>
class type_caster<unsigned int> : public index_caster<unsigned int> {};
template <>
class type_caster<long> : public index_caster<long> {};
template <>
class type_caster<unsigned long> : public index_caster<unsigned long> {};
template <>
class type_caster<long long> : public index_caster<long long> {};
template <>
class type_caster<unsigned long long> : public index_caster<unsigned long long> {};

}  // namespace pybind11::detail
