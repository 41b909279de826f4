// Standard vectors sized where running out of memory is reported, not thrown.
#pragma once

#include "general/message_boxes.h"

#include <cstddef>
#include <new>
#include <vector>

// `n` elements, each T{} whatever the vector held; false after message 264.
template <class T> bool DimensionaVector(std::vector<T> &v, size_t n)
{
    try
    {
        v.assign(n, T{});
        return true;
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
}

// Room for `n` elements; false after message 264.
template <class T> bool ReservaVector(std::vector<T> &v, size_t n)
{
    try
    {
        v.reserve(n);
        return true;
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return false;
    }
}
