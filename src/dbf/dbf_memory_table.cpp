/*
 * Reads all the records of a DBF into one block and works on an array of pointers into it, so
 * sorting moves pointers and not records. The structure must start zeroed, since a null member
 * means that its loading step is still to be done. The usual order is load, sort on a field,
 * search that same field, read cells at the position found, release. The sort and the search leave
 * their field in two file-level variables for the comparison functions, so only one may run at a
 * time.
 */
#include "dbf/dbf_memory_table.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/auxiliary_files.h"
#include "general/file_system.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The field of the current sort or search.
uint32_t g_amplada = 0;
// qsort hands its comparison function no context, so FixaCamp leaves the field's place here before
// each sort or search.
uint32_t g_desplacament = 0;

bool EsCarregada(const TAULA_DBF_MEMORIA *t)
{
    return t && t->bd && t->registres;
}

// The name as given, or the suite's auxiliary file of that name: in the working folder, under
// its own name, then in the program folder.
char *NomATrobar(const char *nom, uint8_t opcions)
{
    if (!nom || !*nom) return nullptr;
    if (opcions & CARREGA_DBF_MEMORIA_AUXILIAR)
        return CercaFitxerAuxiliar(nom, DIRECTORI_PROGRAMA, DIRECTORI_TREBALL);
    // The table owns its name and releases it with free, so it needs a heap copy and not the
    // caller's pointer.
    char *copia = strdup(nom);
    if (!copia) MostraSenseMemoria();
    return copia;
}

// Reads every record in one read. 0 done, 1 failure. The file is measured before anything is
// allocated: a header may announce far more records than the file holds.
int LlegeixBloc(TAULA_DBF_MEMORIA *t, uint8_t opcions)
{
    BASE_DADES_XP *bd = t->bd;
    const uint64_t n = bd->nregistres;
    // The product is made in 64 bits: 3,000,000 records of 2,000 bytes take 6,000,000,000, which
    // 32 bits cannot hold.
    const uint64_t bytes = n * bd->BytesPerRegistre;
    // This link value selects the table's own file instead of that of an associated table.
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        if (opcions & CARREGA_DBF_MEMORIA_INFORMA) MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
        return 1;
    }
    // Every record takes its deletion byte at least.
    uint64_t mida = 0;
    const uint64_t necessari = n * (bd->BytesPerRegistre ? bd->BytesPerRegistre : 1);
    // The size is compared with the header first because the unsigned subtraction would wrap for a
    // shorter file. With the first record at 97 and 10 records of 20 bytes, 200 are needed: a file
    // of 250 leaves 153 and is refused, one of 297 passes.
    if (!DonaMidaFitxerBDXP(bd, &mida) || mida < bd->OffsetPrimerRegistre ||
        mida - bd->OffsetPrimerRegistre < necessari)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
        return 1;
    }
    char **registres = nullptr;
    char *bloc = nullptr;
    // Keeps both sizes within size_t where it is narrower than 64 bits; otherwise the pointers
    // stay null and the out of memory path follows.
    if (n < SIZE_MAX / sizeof(char *) && bytes < SIZE_MAX)
    {
        // At least one byte is requested, so null means failure and an empty table still gets the
        // non-null pointer that marks it as loaded.
        registres = static_cast<char **>(malloc(n ? n * sizeof(char *) : 1));
        bloc = static_cast<char *>(malloc(bytes ? bytes : 1));
    }
    if (!registres || !bloc)
    {
        free(registres);
        free(bloc);
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        if (opcions & CARREGA_DBF_MEMORIA_INFORMA) MostraSenseMemoria();
        return 1;
    }
    for (uint64_t i = 0; i < n; i++)
        registres[i] = bloc + i * bd->BytesPerRegistre;
    bool ok = PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre) &&
              LlegeixFitxerBDXP(bd, bloc, static_cast<size_t>(bytes));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!ok)
    {
        free(registres);
        free(bloc);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
        return 1;
    }
    // Handed over only after a complete read: a failed one leaves `registres` null and the table
    // counts as not loaded.
    t->registres = registres;
    t->bloc = bloc;
    return 0;
}

// A field that runs past the record (a damaged header) holds no value: the comparisons then
// look at no byte.
bool FixaCamp(const TAULA_DBF_MEMORIA *t, uint32_t camp)
{
    if (!t->bd->Camp || camp >= t->bd->ncamps) return false;
    const bool dins = CampDinsRegistreBDXP(t->bd, camp);
    g_amplada = dins ? t->bd->Camp[camp].BytesPerCamp : 0;
    g_desplacament = dins ? t->bd->Camp[camp].BytesAcumulats : 0;
    // True also for a field past the record, whose width is then 0; the callers test for that case
    // themselves.
    return true;
}
} // namespace

int CarregaDBFEnMemoria(TAULA_DBF_MEMORIA *taula, const char *nom, uint8_t opcions)
{
    if (!taula) return 1;
    const bool informa = opcions & CARREGA_DBF_MEMORIA_INFORMA;
    // A name already set is kept and `nom` is ignored, so a repeated call goes on from the first
    // step still undone.
    if (!taula->NomFitxer)
    {
        taula->NomFitxer = NomATrobar(nom, opcions);
        if (!taula->NomFitxer)
        {
            if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
            return 1;
        }
        // Mode 4 asks for read access and 0 for mere existence, as in access, so a file that
        // exists but cannot be read gets the other message.
        if (ComprovaAccesFitxer(taula->NomFitxer, 4) != 0)
        {
            if (informa)
                MostraErrorMissatge(ComprovaAccesFitxer(taula->NomFitxer, 0) != 0
                                        ? msg_general::No_puc_obrir_s
                                        : msg_general::Error_lectura_s_Corromput,
                                    taula->NomFitxer);
            free(taula->NomFitxer);
            taula->NomFitxer = nullptr;
            return 1;
        }
    }
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, taula->NomFitxer);
    // With another extension only the name is settled: the result is 0, yet sorting and searching
    // will report failure because nothing is loaded.
    if (ComparaInsensible(extensio, "dbf") != 0) return 0;
    if (!taula->bd)
    {
        taula->bd = ObreDBF(taula->NomFitxer, OBRE_DBF_SENSE_REL);
        if (!taula->bd)
        {
            free(taula->NomFitxer);
            taula->NomFitxer = nullptr;
            return 1;
        }
    }
    if (taula->registres) return 0;
    // A failed read keeps the name and the descriptor, so the table must still be released, and a
    // new call repeats only the read.
    return LlegeixBloc(taula, opcions);
}

int OrdenaDBFEnMemoria(TAULA_DBF_MEMORIA *taula, uint32_t camp)
{
    if (!EsCarregada(taula) || !FixaCamp(taula, camp)) return 1;
    // qsort may reorder elements that compare equal, so it is not run when the field gives no
    // bytes to compare.
    if (CampDinsRegistreBDXP(taula->bd, camp))
        qsort(taula->registres, taula->bd->nregistres, sizeof(char *), ComparaRegistresDBFEnMemoria);
    return 0;
}

// The pointers must already be sorted on this same field: the call sets the field for the
// comparison but does not check the order.
int64_t CercaClauDBFEnMemoria(TAULA_DBF_MEMORIA *taula, uint32_t camp, const char *clau)
{
    if (!EsCarregada(taula) || !FixaCamp(taula, camp)) return ERROR_CERCA_DBF_MEMORIA;
    if (taula->bd->nregistres == 0 || !CampDinsRegistreBDXP(taula->bd, camp))
        return CLAU_DBF_MEMORIA_NO_TROBADA;
    char *buffer = static_cast<char *>(malloc(g_amplada ? g_amplada : 1));
    if (!buffer)
    {
        MostraSenseMemoria();
        return ERROR_CERCA_DBF_MEMORIA;
    }
    size_t l = clau ? strlen(clau) : 0;
    if (l > g_amplada) l = g_amplada;
    // For a width of 5, the key "AB" is searched as "AB" plus three blanks and "ABCDEFG" as
    // "ABCDE".
    memset(buffer, ' ', g_amplada);
    if (l) memcpy(buffer, clau, l);
    const size_t n = taula->bd->nregistres;
    size_t i = CercaBinariaExacta(buffer, taula->registres, n, sizeof(char *),
                                  ComparaClauRegistreDBFEnMemoria, n / 2);
    free(buffer);
    return i == KX_INDEX_NO_TROBAT ? CLAU_DBF_MEMORIA_NO_TROBADA : static_cast<int64_t>(i);
}

int LlegeixCellaDBFEnMemoria(const TAULA_DBF_MEMORIA *taula, uint32_t camp, uint32_t posicio, char *valor)
{
    if (!valor) return 1;
    *valor = '\0';
    if (!EsCarregada(taula) || posicio >= taula->bd->nregistres || !taula->bd->Camp ||
        camp >= taula->bd->ncamps)
        return 1;
    // A field past the record reads as blanks, that is empty.
    if (!CampDinsRegistreBDXP(taula->bd, camp)) return 0;
    const CAMP_BD_XP &c = taula->bd->Camp[camp];
    // `posicio` counts in the pointer array, so after a sort it is no longer the record's number
    // in the file.
    memcpy(valor, taula->registres[posicio] + c.BytesAcumulats, c.BytesPerCamp);
    valor[c.BytesPerCamp] = '\0';
    TreuBlancsDreta(valor);
    return 0;
}

void AlliberaDBFEnMemoria(TAULA_DBF_MEMORIA *taula)
{
    if (!taula) return;
    free(taula->NomFitxer);
    AlliberaBDXP(taula->bd);
    // The records are slices of this block, so one free releases them all.
    free(taula->bloc);
    free(taula->registres);
    // The null members bring the structure back to its starting state, ready for another load.
    taula->NomFitxer = nullptr;
    taula->bd = nullptr;
    taula->bloc = nullptr;
    taula->registres = nullptr;
}

int ComparaRegistresDBFEnMemoria(const void *a, const void *b)
{
    // qsort passes the address of each array element, hence the extra indirection. memcmp orders
    // by unsigned byte value, so "B" comes before "a".
    const char *ra = *static_cast<char *const *>(a);
    const char *rb = *static_cast<char *const *>(b);
    return memcmp(ra + g_desplacament, rb + g_desplacament, g_amplada);
}

// Here the first argument is the padded key itself, not the address of a pointer, and it must hold
// at least `g_amplada` bytes.
int ComparaClauRegistreDBFEnMemoria(const void *clau, const void *registre)
{
    const char *r = *static_cast<char *const *>(registre);
    return memcmp(clau, r + g_desplacament, g_amplada);
}

void ReiniciaDBFEnMemoria()
{
    // With a width of 0 both comparisons find everything equal until the next sort or search sets
    // a field.
    g_amplada = 0;
    g_desplacament = 0;
}
