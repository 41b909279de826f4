// Arrays on the C heap that grow as elements are appended: a pointer, a count, a capacity and a
// step. Growth keeps the elements already held; when memory cannot be had, message 264 ("Out of
// memory") is shown and the array is left whole, so the caller can still release it or go on
// with what it holds.
#pragma once

#include "general/message_boxes.h"
#include "messages/general.h"
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <type_traits>

// Makes room for at least `necessari` elements. The capacity grows by `pas` elements at a time
// (at least to `necessari`); a `pas` of 0 doubles it, which keeps a long run of appends linear.
// Returns false, after showing message 264, when the memory cannot be had or the size would not
// fit in `N`; the array and its capacity are then unchanged.
template <class T, class N>
bool AmpliaVector(T *&vector, N &capacitat, size_t necessari, size_t pas = 0)
{
    static_assert(std::is_trivially_copyable_v<T>, "realloc moves the elements bytewise");
    static_assert(std::is_integral_v<N>);
    const size_t actual = static_cast<size_t>(capacitat);
    if (necessari <= actual) return true;
    size_t nova = pas ? actual + pas : (actual ? actual * 2 : 16);
    if (nova < necessari) nova = necessari;
    if (nova > static_cast<size_t>(std::numeric_limits<N>::max()) ||
        nova > std::numeric_limits<size_t>::max() / sizeof(T))
    {
        // Clamp to what the count type can hold before giving up.
        nova = necessari;
        if (nova > static_cast<size_t>(std::numeric_limits<N>::max()) ||
            nova > std::numeric_limits<size_t>::max() / sizeof(T))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
    }
    T *p = static_cast<T *>(realloc(vector, nova * sizeof(T)));
    if (!p)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    vector = p;
    capacitat = static_cast<N>(nova);
    return true;
}

// Appends one element, growing as AmpliaVector does. False (message shown, array whole) when
// there is no room and none can be had.
template <class T, class N, class C>
bool AfegeixAVector(T *&vector, C &n, N &capacitat, const T &element, size_t pas = 0)
{
    if (!AmpliaVector(vector, capacitat, static_cast<size_t>(n) + 1, pas)) return false;
    vector[n++] = element;
    return true;
}

// Releases the array and leaves it empty, ready to grow again.
template <class T, class N, class C> void AlliberaVector(T *&vector, C &n, N &capacitat)
{
    free(vector);
    vector = nullptr;
    n = 0;
    capacitat = 0;
}
