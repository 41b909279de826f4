// Releasing several heap blocks of a record at once: each block goes back through the release
// function that matches how it was reserved (free, GlobalFree...), and its pointer is left null so
// that a second release of the record does nothing.
#pragma once

template <class Allibera, class... T>
void AlliberaIAnulla(Allibera allibera, T *&...blocs)
{
    ((allibera(blocs), blocs = nullptr), ...);
}
