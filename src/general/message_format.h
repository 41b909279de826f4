// Filling the %-directives of a text whose form is known only at run time (a message of the
// tables, in any language) with typed arguments. Every directive is matched against the type of
// the argument it takes: an integer prints whatever its width, a null text prints as empty, a
// missing or unsuitable argument never reads past what was given, and %n writes nothing. The
// Windows-only size forms of the message files (%I64u, %I32d, %Iu) print as their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

struct ARGUMENT_MISSATGE
{
    enum TIPUS : uint8_t
    {
        ENTER,   // signed integer
        NATURAL, // unsigned integer
        REAL,
        TEXT,
        PUNTER
    };
    TIPUS tipus;
    uint8_t mida; // bytes of an integer argument, for the unsigned view of a negative value
    int64_t i;
    uint64_t u;
    long double d; // wide enough for a long double argument
    const char *s;
    const void *p;
};

template <typename T> ARGUMENT_MISSATGE ArgumentMissatge(const T &v)
{
    ARGUMENT_MISSATGE a{};
    if constexpr (std::is_same_v<T, bool>)
    {
        a.tipus = ARGUMENT_MISSATGE::ENTER;
        a.mida = sizeof(int);
        a.i = v ? 1 : 0;
    }
    else if constexpr (std::is_enum_v<T>)
    {
        return ArgumentMissatge(static_cast<std::underlying_type_t<T>>(v));
    }
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
    {
        a.tipus = ARGUMENT_MISSATGE::ENTER;
        a.mida = sizeof(T) < sizeof(int) ? sizeof(int) : sizeof(T);
        a.i = v;
    }
    else if constexpr (std::is_integral_v<T>)
    {
        a.tipus = ARGUMENT_MISSATGE::NATURAL;
        a.mida = sizeof(T) < sizeof(int) ? sizeof(int) : sizeof(T);
        a.u = v;
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        a.tipus = ARGUMENT_MISSATGE::REAL;
        a.d = static_cast<long double>(v);
    }
    else if constexpr (std::is_same_v<T, std::string>)
    {
        a.tipus = ARGUMENT_MISSATGE::TEXT;
        a.s = v.c_str();
    }
    else if constexpr (std::is_convertible_v<const T &, const char *>)
    {
        a.tipus = ARGUMENT_MISSATGE::TEXT;
        a.s = v;
    }
    else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
    {
        a.tipus = ARGUMENT_MISSATGE::PUNTER;
        a.p = v;
    }
    else
    {
        static_assert(std::is_pointer_v<T>, "a message argument is a number, a text or a pointer");
    }
    return a;
}

// The text of `format` with its directives filled from the n arguments.
std::string FormataTextArguments(const char *format, const ARGUMENT_MISSATGE *arguments, size_t n);

// The text of `format` with its directives filled from the arguments.
template <typename... A> std::string FormataText(const char *format, const A &...a)
{
    if constexpr (sizeof...(A) == 0)
        return FormataTextArguments(format, nullptr, 0);
    else
    {
        const ARGUMENT_MISSATGE v[] = {ArgumentMissatge(a)...};
        return FormataTextArguments(format, v, sizeof...(A));
    }
}

// The text of message `numero` in the current language, its directives filled from the
// arguments. The lookup uses a buffer of its own, so an argument may be a text that a caller
// still holds in one of the tables' result slots.
std::string DonaTextMissatge(uint16_t numero);
template <typename... A> std::string FormataMissatge(uint16_t numero, const A &...a)
{
    return FormataText(DonaTextMissatge(numero).c_str(), a...);
}
