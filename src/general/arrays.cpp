/*
 * Allocates and frees two- and three-dimensional arrays reached through tables of row pointers, on
 * the C heap or in locked Win32 global memory. Elements lie in one block, in a block per row or
 * per plane, or in a matrix whose indexes start at bounds chosen by the caller. The public
 * functions pick element type, layout and memory for the internal templates, and a null result
 * brings up the out-of-memory message. Nothing in an array records how it was made, so it must be
 * released by the function for the same layout and memory.
 */
#include "general/arrays.h"

#include "general/memory_blocks.h"
#include "win32/memory_advice.h"
#include "general/message_boxes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Decides how a block is obtained and also how it must be released; the zeroing and plain modes of
// one memory kind are released alike.
enum Emmagatzematge
{
    HEAP,
    HEAP_ZERO,
    GLOBAL,      // moveable, locked
    GLOBAL_ZERO, // moveable, zero-initialised, locked
};

// True when the product fits. On false, *r holds a wrapped value that must not be used.
bool Multiplica(size_t a, size_t b, size_t *r)
{
    return !__builtin_mul_overflow(a, b, r);
}

// A block of at least one byte, so that an empty array still has its block in row 0.
void *AllocaBloc(size_t bytes, Emmagatzematge mode)
{
    if (bytes == 0) bytes = 1;
    switch (mode)
    {
    case HEAP:
    {
        void *p = malloc(bytes);
        KxAconsellaBlocGran(p, bytes);
        return p;
    }
    case HEAP_ZERO:
    {
        void *p = calloc(bytes, 1);
        KxAconsellaBlocGran(p, bytes);
        return p;
    }
    case GLOBAL:
    case GLOBAL_ZERO:
    {
        // GHND is moveable plus zero-initialised. The block is locked at once because callers keep
        // plain pointers into it, and the handle is not returned.
        HGLOBAL h = GlobalAlloc(mode == GLOBAL ? GMEM_MOVEABLE : GHND, bytes);
        if (!h) return nullptr;
        void *p = GlobalLock(h);
        // Without a pointer nobody could reach the handle any more, so it is freed here.
        if (!p) GlobalFree(h);
        return p;
    }
    }
    return nullptr;
}

// Accepts null, which lets failure paths release several blocks without checking which of them
// were obtained.
void AlliberaBloc(void *p, Emmagatzematge mode)
{
    if (!p) return;
    if (mode == GLOBAL || mode == GLOBAL_ZERO)
        AlliberaGlobal(p);
    else
        free(p);
}

// The row table of a global array is moveable without zero-initialisation.
Emmagatzematge ModeTaula(Emmagatzematge mode)
{
    // Zeroing a table would be wasted work, since its builder fills every slot.
    return (mode == GLOBAL || mode == GLOBAL_ZERO) ? GLOBAL : HEAP;
}

// At least one slot, because the builders write slot 0 even for an array of no rows.
void *AllocaTaula(size_t n, size_t mida_punter, Emmagatzematge mode)
{
    size_t bytes;
    if (!Multiplica(std::max<size_t>(n, 1), mida_punter, &bytes)) return nullptr;
    return AllocaBloc(bytes, ModeTaula(mode));
}

// Row addresses are worked out in bytes on a char pointer, as void has no size, and converted only
// at the end.
template <class T> T *Adreca(char *p)
{
    return reinterpret_cast<T *>(p);
}
template <> void *Adreca<void>(char *p)
{
    return p;
}

// Two blocks: the row table and all the elements. Three rows of 8 bytes take 24 bytes, with rows
// at offsets 0, 8 and 16. Shows no message itself; the callers do.
template <class T> T **Crea2D(size_t files, size_t mida_fila, Emmagatzematge mode)
{
    size_t total;
    if (!Multiplica(files, mida_fila, &total)) return nullptr;
    T **taula = static_cast<T **>(AllocaTaula(files, sizeof(T *), mode));
    if (!taula) return nullptr;
    char *elements = static_cast<char *>(AllocaBloc(total, mode));
    if (!elements)
    {
        AlliberaBloc(taula, ModeTaula(mode));
        return nullptr;
    }
    // Set outside the loop because the release functions find the element block through row 0,
    // also when there are no rows.
    taula[0] = Adreca<T>(elements);
    for (size_t i = 1; i < files; i++)
        taula[i] = Adreca<T>(elements + i * mida_fila);
    return taula;
}

// One block per row, so no product of rows and row size has to fit. Rows are released with free,
// here and in AlliberaMatriuFilesSeparades, so only the two heap modes may be passed.
template <class T> T **CreaFilesSeparades(size_t files, size_t mida_fila, Emmagatzematge mode)
{
    T **taula = static_cast<T **>(AllocaTaula(files, sizeof(T *), HEAP));
    if (!taula) return nullptr;
    // Gives slot 0 a defined value when there are no rows.
    taula[0] = nullptr;
    for (size_t i = 0; i < files; i++)
    {
        taula[i] = static_cast<T *>(AllocaBloc(mida_fila, mode));
        if (!taula[i])
        {
            // Undoes the rows already made: a failure at row 2 frees rows 1 and 0, then the table.
            while (i > 0)
                free(taula[--i]);
            free(taula);
            return nullptr;
        }
    }
    return taula;
}

// Three blocks: a table of planes, one table with the rows of all planes, and the elements. With 2
// planes of 3 rows and 4 columns, plane 1 starts at row pointer 3, and its row 2 is row 5 overall,
// starting at element 20.
template <class T> T ***Crea3D(size_t plans, size_t files, size_t columnes, Emmagatzematge mode_elements)
{
    Emmagatzematge mode_taules = ModeTaula(mode_elements);
    size_t n_files, n_elements, bytes;
    // Each product is checked before it enters the next, so a wrapped size never reaches the
    // allocator.
    if (!Multiplica(plans, files, &n_files) || !Multiplica(n_files, columnes, &n_elements) ||
        !Multiplica(n_elements, sizeof(T), &bytes))
        return nullptr;
    T ***taula = static_cast<T ***>(AllocaTaula(plans, sizeof(T **), mode_taules));
    T **punters_files = static_cast<T **>(AllocaTaula(n_files, sizeof(T *), mode_taules));
    T *elements = static_cast<T *>(AllocaBloc(bytes, mode_elements));
    if (!taula || !punters_files || !elements)
    {
        AlliberaBloc(elements, mode_elements);
        AlliberaBloc(punters_files, mode_taules);
        AlliberaBloc(taula, mode_taules);
        return nullptr;
    }
    // Both first slots are set before the loops so that the release functions can follow them even
    // when a dimension is 0.
    taula[0] = punters_files;
    punters_files[0] = elements;
    for (size_t i = 0; i < plans; i++)
        taula[i] = punters_files + i * files;
    for (size_t f = 0; f < n_files; f++)
        punters_files[f] = elements + f * columnes;
    return taula;
}

// Each plane is a complete zeroed 2-D array of its own, so elements run on within a plane but not
// from one plane to the next.
template <class T> T ***CreaPlansSeparats(size_t plans, size_t files, size_t mida_fila)
{
    T ***taula = static_cast<T ***>(AllocaTaula(plans, sizeof(T **), HEAP));
    if (!taula) return nullptr;
    taula[0] = nullptr;
    for (size_t i = 0; i < plans; i++)
    {
        taula[i] = Crea2D<T>(files, mida_fila, HEAP_ZERO);
        if (!taula[i])
        {
            // Each earlier plane has two blocks, and its elements must go first because their
            // address is read from its table.
            while (i > 0)
            {
                --i;
                free(taula[i][0]);
                free(taula[i]);
            }
            free(taula);
            return nullptr;
        }
    }
    return taula;
}

// Null here means failure and not an empty array, since an array of size 0 still gets its blocks.
template <class R> R Informa(R r)
{
    if (!r) MostraSenseMemoria();
    return r;
}

// Turns a width in elements into bytes. A width too large to express is reported just like a lack
// of memory.
template <class T> T **Crea2DElements(size_t files, size_t columnes, Emmagatzematge mode)
{
    size_t mida_fila;
    if (!Multiplica(columnes, sizeof(T), &mida_fila)) return Informa<T **>(nullptr);
    return Informa(Crea2D<T>(files, mida_fila, mode));
}

template <class T> T **CreaFilesSeparadesElements(size_t files, size_t columnes, Emmagatzematge mode)
{
    size_t mida_fila;
    if (!Multiplica(columnes, sizeof(T), &mida_fila)) return Informa<T **>(nullptr);
    return Informa(CreaFilesSeparades<T>(files, mida_fila, mode));
}

// Index-bounded matrices. The offsets put the row table and the rows outside their blocks, so
// they are computed on addresses as integers.
double **Desplaca(double **p, int64_t n)
{
    // Unsigned arithmetic wraps, so a negative n moves the address down.
    return reinterpret_cast<double **>(reinterpret_cast<uintptr_t>(p) +
                                       static_cast<uintptr_t>(n) * sizeof(double *));
}

// The same for elements: n = -3 gives an address 24 bytes lower.
double *Desplaca(double *p, int64_t n)
{
    return reinterpret_cast<double *>(reinterpret_cast<uintptr_t>(p) +
                                      static_cast<uintptr_t>(n) * sizeof(double));
}

bool MidesIndexades(int32_t fila_ini, int32_t fila_fi, int32_t col_ini, int32_t col_fi, size_t *files,
                    size_t *columnes)
{
    // Both bounds are included, so -1 to 2 makes 4 rows. The widening comes before the subtraction
    // because the full 32-bit range has 4294967296 rows, more than 32 bits can count.
    int64_t f = static_cast<int64_t>(fila_fi) - fila_ini + 1, c = static_cast<int64_t>(col_fi) - col_ini + 1;
    // An empty range is refused, unlike a size of 0 in the other layouts; the outputs are then
    // left unset.
    if (f < 1 || c < 1) return false;
    *files = static_cast<size_t>(f);
    *columnes = static_cast<size_t>(c);
    return true;
}

// Points the rows of a table laid out as the index-bounded matrices are: m[fila_ini] is slot 1
// of `taula`, and m[fila_ini][col_ini] is `primer`.
double **AssenyalaFiles(double **taula, double *primer, int32_t fila_ini, int32_t col_ini, size_t files,
                        size_t columnes)
{
    // Taking col_ini off each row start lets the caller's column index be used directly. For rows
    // 5 to 6 and columns 10 to 12, the second row is `primer` - 7, so m[6][10] is `primer` + 3.
    for (size_t r = 0; r < files; r++)
        taula[1 + r] = Desplaca(primer, static_cast<int64_t>(r * columnes) - col_ini);
    // With fila_ini 5 the result lies 4 slots below the table, so that m[5] is slot 1. It is not
    // an address that can be freed.
    return Desplaca(taula, 1 - static_cast<int64_t>(fila_ini));
}

// Both blocks carry one spare item in front, and AlliberaIndexada counts on it to find where they
// start.
double **CreaIndexada(int32_t fila_ini, int32_t fila_fi, int32_t col_ini, int32_t col_fi, Emmagatzematge mode)
{
    size_t files, columnes, n_elements, bytes_elements, bytes_taula;
    // The test against SIZE_MAX keeps the extra element from wrapping the count to 0.
    if (!MidesIndexades(fila_ini, fila_fi, col_ini, col_fi, &files, &columnes) ||
        !Multiplica(files, columnes, &n_elements) || n_elements == SIZE_MAX ||
        !Multiplica(n_elements + 1, sizeof(double), &bytes_elements) ||
        !Multiplica(files + 1, sizeof(double *), &bytes_taula))
        return nullptr;
    double **taula = static_cast<double **>(AllocaBloc(bytes_taula, mode));
    double *elements = static_cast<double *>(AllocaBloc(bytes_elements, mode));
    if (!taula || !elements)
    {
        AlliberaBloc(elements, mode);
        AlliberaBloc(taula, mode);
        return nullptr;
    }
    taula[0] = nullptr;
    return AssenyalaFiles(taula, elements + 1, fila_ini, col_ini, files, columnes);
}

// Reverses the offsets of AssenyalaFiles, so it needs the first row and first column used at
// creation; other values would lead to wrong addresses.
void AlliberaIndexada(double **m, int32_t fila_ini, int32_t col_ini, Emmagatzematge mode)
{
    if (!m) return;
    double **taula = Desplaca(m, static_cast<int64_t>(fila_ini) - 1);
    // The element block goes first, as its address is read from slot 1 of the table.
    AlliberaBloc(Desplaca(taula[1], static_cast<int64_t>(col_ini) - 1), mode);
    AlliberaBloc(taula, mode);
}
} // namespace

// In the untyped functions the row size is in bytes.
void **AssignaMatriu2D(size_t files, size_t mida_fila)
{
    return Informa(Crea2D<void>(files, mida_fila, HEAP));
}

void **AssignaMatriu2DZero(size_t files, size_t mida_fila)
{
    return Informa(Crea2D<void>(files, mida_fila, HEAP_ZERO));
}

void **AssignaMatriu2DGlobal(size_t files, size_t mida_fila)
{
    return Informa(Crea2D<void>(files, mida_fila, GLOBAL));
}

void **AssignaMatriu2DGlobalZero(size_t files, size_t mida_fila)
{
    return Informa(Crea2D<void>(files, mida_fila, GLOBAL_ZERO));
}

// To be released with AlliberaMatriuFilesSeparades, which needs the row count again.
void **AssignaMatriuFilesSeparades(size_t files, size_t mida_fila)
{
    return Informa(CreaFilesSeparades<void>(files, mida_fila, HEAP));
}

void **AssignaMatriuFilesSeparadesZero(size_t files, size_t mida_fila)
{
    return Informa(CreaFilesSeparades<void>(files, mida_fila, HEAP_ZERO));
}

// In the typed functions the width is in elements. They use the same layouts as the untyped ones,
// so the same release functions serve both.
int16_t **AssignaMatriu2DShort(size_t files, size_t columnes)
{
    return Crea2DElements<int16_t>(files, columnes, HEAP);
}

int16_t **AssignaMatriu2DShortZero(size_t files, size_t columnes)
{
    return Crea2DElements<int16_t>(files, columnes, HEAP_ZERO);
}

int16_t **AssignaMatriu2DShortGlobal(size_t files, size_t columnes)
{
    return Crea2DElements<int16_t>(files, columnes, GLOBAL);
}

int16_t **AssignaMatriuFilesSeparadesShort(size_t files, size_t columnes)
{
    return CreaFilesSeparadesElements<int16_t>(files, columnes, HEAP);
}

int16_t **AssignaMatriuFilesSeparadesShortZero(size_t files, size_t columnes)
{
    return CreaFilesSeparadesElements<int16_t>(files, columnes, HEAP_ZERO);
}

int32_t **AssignaMatriu2DLong(size_t files, size_t columnes)
{
    return Crea2DElements<int32_t>(files, columnes, HEAP);
}

int32_t **AssignaMatriu2DLongZero(size_t files, size_t columnes)
{
    return Crea2DElements<int32_t>(files, columnes, HEAP_ZERO);
}

int32_t **AssignaMatriu2DLongGlobal(size_t files, size_t columnes)
{
    return Crea2DElements<int32_t>(files, columnes, GLOBAL);
}

int32_t **AssignaMatriu2DLongGlobalZero(size_t files, size_t columnes)
{
    return Crea2DElements<int32_t>(files, columnes, GLOBAL_ZERO);
}

int32_t **AssignaMatriuFilesSeparadesLong(size_t files, size_t columnes)
{
    return CreaFilesSeparadesElements<int32_t>(files, columnes, HEAP);
}

int32_t **AssignaMatriuFilesSeparadesLongZero(size_t files, size_t columnes)
{
    return CreaFilesSeparadesElements<int32_t>(files, columnes, HEAP_ZERO);
}

double **AssignaMatriu2DDouble(size_t files, size_t columnes)
{
    return Crea2DElements<double>(files, columnes, HEAP);
}

double **AssignaMatriu2DDoubleZero(size_t files, size_t columnes)
{
    return Crea2DElements<double>(files, columnes, HEAP_ZERO);
}

double **AssignaMatriu2DDoubleGlobal(size_t files, size_t columnes)
{
    return Crea2DElements<double>(files, columnes, GLOBAL);
}

double **AssignaMatriu2DDoubleGlobalZero(size_t files, size_t columnes)
{
    return Crea2DElements<double>(files, columnes, GLOBAL_ZERO);
}

double **AssignaMatriuFilesSeparadesDouble(size_t files, size_t columnes)
{
    return CreaFilesSeparadesElements<double>(files, columnes, HEAP);
}

double **AssignaMatriuFilesSeparadesDoubleZero(size_t files, size_t columnes)
{
    return CreaFilesSeparadesElements<double>(files, columnes, HEAP_ZERO);
}

// Only for arrays with one element block on the C heap, and with the row size they were made with,
// because old row addresses may be reused. Rows up to the smaller count keep their contents; added
// rows are uninitialised. After success the old table is gone and only the returned one may be
// used; after a null return the old array is still valid.
void **ReassignaMatriu2D(void *taula_antiga, size_t files_antigues, size_t files_noves, size_t mida_fila)
{
    if (!taula_antiga) return AssignaMatriu2D(files_noves, mida_fila);
    void **antiga = static_cast<void **>(taula_antiga);
    size_t total;
    void **taula = nullptr;
    char *elements = nullptr;
    // A new table first, so that a failure leaves the caller's array whole.
    if (Multiplica(files_noves, mida_fila, &total))
        taula = static_cast<void **>(AllocaTaula(files_noves, sizeof(void *), HEAP));
    // Saved as an integer because the old pointer may not be used once realloc has moved the
    // block.
    uintptr_t adreca_antiga = reinterpret_cast<uintptr_t>(antiga[0]);
    // At least one byte is asked for, since realloc with size 0 may free the block and return
    // null.
    if (taula) elements = static_cast<char *>(realloc(antiga[0], total ? total : 1));
    if (!elements)
    {
        free(taula);
        MostraSenseMemoria();
        return nullptr;
    }
    size_t inici = 1;
    // If the block stayed in place, the old row addresses still hold and are copied; otherwise all
    // rows are worked out again from row 0.
    if (reinterpret_cast<uintptr_t>(elements) == adreca_antiga && files_antigues > 0)
    {
        // Growing from 3 to 5 rows copies three addresses and leaves rows 3 and 4 to the loop;
        // shrinking from 5 to 3 copies three and the loop has nothing to do.
        inici = std::min(files_antigues, files_noves);
        memcpy(taula, antiga, std::max<size_t>(inici, 1) * sizeof(void *));
    }
    taula[0] = elements;
    // Each row is placed from the one before, which is why row 0 is set first.
    for (size_t i = std::max<size_t>(inici, 1); i < files_noves; i++)
        taula[i] = static_cast<char *>(taula[i - 1]) + mida_fila;
    free(antiga);
    return taula;
}

void ***AssignaMatriu3DPlansSeparats(size_t plans, size_t files, size_t mida_fila)
{
    return Informa(CreaPlansSeparats<void>(plans, files, mida_fila));
}

int32_t ***AssignaMatriu3DPlansSeparatsLong(size_t plans, size_t files, size_t columnes)
{
    size_t mida_fila;
    if (!Multiplica(columnes, sizeof(int32_t), &mida_fila)) return Informa<int32_t ***>(nullptr);
    return Informa(CreaPlansSeparats<int32_t>(plans, files, mida_fila));
}

// Zeroed, although the 2-D function with the matching name is not.
int16_t ***AssignaMatriu3DShort(size_t plans, size_t files, size_t columnes)
{
    return Informa(Crea3D<int16_t>(plans, files, columnes, HEAP_ZERO));
}

int32_t ***AssignaMatriu3DLong(size_t plans, size_t files, size_t columnes)
{
    return Informa(Crea3D<int32_t>(plans, files, columnes, HEAP_ZERO));
}

double ***AssignaMatriu3DDoubleGlobal(size_t plans, size_t files, size_t columnes)
{
    return Informa(Crea3D<double>(plans, files, columnes, GLOBAL));
}

double ***AssignaMatriu3DDoubleGlobalZero(size_t plans, size_t files, size_t columnes)
{
    return Informa(Crea3D<double>(plans, files, columnes, GLOBAL_ZERO));
}

// Relies on row 0 still holding the start of the element block, so callers must not reorder the
// row pointers.
void AlliberaMatriu2D(void *taula)
{
    if (!taula) return;
    free(static_cast<void **>(taula)[0]);
    free(taula);
}

void AlliberaMatriu2DGlobal(void *taula)
{
    if (!taula) return;
    AlliberaGlobal(static_cast<void **>(taula)[0]);
    AlliberaGlobal(taula);
}

// `files` must be the count used at creation: fewer would leave rows allocated, more would read
// past the table.
void AlliberaMatriuFilesSeparades(void *taula, size_t files)
{
    if (!taula) return;
    void **t = static_cast<void **>(taula);
    for (size_t i = 0; i < files; i++)
        free(t[i]);
    free(taula);
}

void AlliberaMatriu3D(void *plans)
{
    if (!plans) return;
    void ***t = static_cast<void ***>(plans);
    // From the inside out, because each address is read from the block released after it.
    free(t[0][0]);
    free(t[0]);
    free(t);
}

void AlliberaMatriu3DGlobal(void *plans)
{
    if (!plans) return;
    void ***t = static_cast<void ***>(plans);
    AlliberaGlobal(t[0][0]);
    AlliberaGlobal(t[0]);
    AlliberaGlobal(t);
}

// Here every plane owns its elements and its row table, so the number of planes is needed to
// release them all.
void AlliberaMatriu3DPlansSeparats(void *plans, size_t n_plans)
{
    if (!plans) return;
    void ***t = static_cast<void ***>(plans);
    for (size_t i = 0; i < n_plans; i++)
    {
        free(t[i][0]);
        free(t[i]);
    }
    free(t);
}

double **AssignaMatriuDoubleIndexada(int32_t fila_ini, int32_t fila_fi, int32_t col_ini, int32_t col_fi)
{
    return Informa(CreaIndexada(fila_ini, fila_fi, col_ini, col_fi, HEAP_ZERO));
}

double **AssignaMatriuDoubleIndexadaGlobal(int32_t fila_ini, int32_t fila_fi, int32_t col_ini, int32_t col_fi)
{
    return Informa(CreaIndexada(fila_ini, fila_fi, col_ini, col_fi, GLOBAL_ZERO));
}

// The last row, the unnamed parameter, is not used: the block addresses depend only on the first
// row and column.
void AlliberaMatriuDoubleIndexada(double **m, int32_t fila_ini, int32_t, int32_t col_ini)
{
    AlliberaIndexada(m, fila_ini, col_ini, HEAP_ZERO);
}

void AlliberaMatriuDoubleIndexadaGlobal(double **m, int32_t fila_ini, int32_t, int32_t col_ini)
{
    AlliberaIndexada(m, fila_ini, col_ini, GLOBAL_ZERO);
}

// Lays an index-bounded matrix over the caller's elements, stored row after row without gaps. Only
// the table is allocated, so the block must outlive the view. The block has no spare element in
// front, so the view must not go to AlliberaMatriuDoubleIndexada.
double **CreaVistaMatriuDoubleIndexada(double *bloc, int32_t fila_ini, int32_t fila_fi, int32_t col_ini,
                                       int32_t col_fi)
{
    size_t files, columnes, bytes_taula;
    double **taula = nullptr;
    if (MidesIndexades(fila_ini, fila_fi, col_ini, col_fi, &files, &columnes) &&
        Multiplica(files + 1, sizeof(double *), &bytes_taula))
        taula = static_cast<double **>(AllocaBloc(bytes_taula, HEAP));
    if (!taula) return Informa<double **>(nullptr);
    taula[0] = nullptr;
    return AssenyalaFiles(taula, bloc, fila_ini, col_ini, files, columnes);
}

void AlliberaVistaMatriuDoubleIndexada(double **vista, int32_t fila_ini)
{
    // Steps back to slot 0 of the table, using the first row given at creation; the elements stay
    // with the caller.
    if (vista) free(Desplaca(vista, static_cast<int64_t>(fila_ini) - 1));
}
