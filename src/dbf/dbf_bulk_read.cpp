#include "dbf/dbf_bulk_read.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstring>

namespace
{
const long LINIA_CAMP_FORA_DE_RANG = 1070;
const char MODUL[] = "lect_dbf";
const uint32_t REDUCCIO_TROS = 500;

uint64_t g_mida_tros = MIDA_TROS_LECTURA_DBF;

// Bytes of the buffer the records are read through: kept from one load to the next, so that a
// load touches no memory but its rows; a chunk larger than this is read in pieces.
const size_t MIDA_BUFFER_LECTURA = 1u << 20;
char *g_buffer = nullptr;
size_t g_mida_buffer = 0;

// Rows a caller gave back with AlliberaFilesCarregadesDBF, kept for the next load: a large
// table's rows are new memory otherwise, whose first touch costs more than the reading.
struct FILES_GUARDADES
{
    char **taula;
    size_t files; // row pointers the table holds
    size_t bytes; // bytes of the row block
};
FILES_GUARDADES g_guardades{};

void AlliberaGuardades()
{
    AlliberaMatriu2D(g_guardades.taula);
    g_guardades = {};
}

// The row matrix of a load: the kept rows when they hold it and it needs at least half of them
// (a small load does not pin a large block), otherwise a new one.
char **PrenFiles(uint32_t n_files, uint32_t mida)
{
    const size_t bytes = static_cast<size_t>(n_files) * mida;
    if (g_guardades.taula)
    {
        if (g_guardades.files >= n_files && g_guardades.bytes >= bytes && bytes >= g_guardades.bytes / 2 &&
            n_files >= g_guardades.files / 2)
        {
            char **taula = g_guardades.taula;
            g_guardades = {};
            char *bloc = taula[0];
            for (size_t i = 1; i < n_files; i++)
                taula[i] = bloc + i * mida;
            return taula;
        }
        AlliberaGuardades();
    }
    return reinterpret_cast<char **>(AssignaMatriu2D(n_files, mida));
}

// Where each chosen field comes from in the record and goes to in the row.
struct CAMP_CARREGAT
{
    uint32_t camp;
    uint32_t posicio_fila;
    uint32_t posicio_registre; // where its bytes lie in the record
    uint32_t amplada;          // bytes it takes in a row
    bool text;                 // converted from the table's code page
};

// A run of bytes copied as one from the record to the row: one value, or without terminators
// the values that lie side by side in both. `bloc` is its length rounded up to whole copy
// blocks where the overrun stays inside the record and the row (later values and the
// terminators overwrite it), else 0 for an exact copy.
struct PECA_COPIA
{
    uint32_t de, a, amplada, bloc;
};
const uint32_t BLOC_COPIA = 16;

void *AssignaGlobalBloquejat(size_t bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// How the data file was reached before the load, to leave it as it was found.
struct ESTAT_OBERTURA
{
    bool oberta_aqui;
    char mode_lectura[sizeof(BASE_DADES_XP::ModeLectura)];
    uint32_t mode_acces;
    bool posicio_coneguda;
    uint64_t posicio;
};

bool PreparaFitxer(BASE_DADES_XP *bd, ESTAT_OBERTURA *e)
{
    e->oberta_aqui = false;
    e->posicio_coneguda = false;
    if (EsFitxerBDXPObert(bd))
    {
        e->posicio_coneguda = DonaPosicioFitxerBDXP(bd, &e->posicio);
        return true;
    }
    CopiaCadenaLimitada(e->mode_lectura, bd->ModeLectura, sizeof e->mode_lectura);
    e->mode_acces = bd->ModeAcces;
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    bd->ModeAcces = static_cast<uint32_t>(DonaGestioMemoriaTaules());
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        CopiaCadenaLimitada(bd->ModeLectura, e->mode_lectura, sizeof bd->ModeLectura);
        bd->ModeAcces = e->mode_acces;
        return false;
    }
    e->oberta_aqui = true;
    return true;
}

void RestauraFitxer(BASE_DADES_XP *bd, const ESTAT_OBERTURA *e)
{
    if (e->oberta_aqui)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        CopiaCadenaLimitada(bd->ModeLectura, e->mode_lectura, sizeof bd->ModeLectura);
        bd->ModeAcces = e->mode_acces;
    }
    else if (e->posicio_coneguda)
        PosicionaFitxerBDXP(bd, e->posicio);
}

// True when the open data file holds the records its header announces (each of them at least its
// deletion byte).
bool HiCabenRegistres(BASE_DADES_XP *bd)
{
    uint64_t mida = 0;
    if (!DonaMidaFitxerBDXP(bd, &mida) || mida < bd->OffsetPrimerRegistre) return bd->nregistres == 0;
    const uint64_t longitud = bd->BytesPerRegistre ? bd->BytesPerRegistre : 1;
    return static_cast<uint64_t>(bd->nregistres) * longitud <= mida - bd->OffsetPrimerRegistre;
}

// The chunk buffer, shrunk by 500 records at a time while memory is short. Null (after message
// 264) when not even one record fits. Chunks that fit the kept buffer use it.
char *AssignaTros(uint32_t *registres_tros, uint32_t bytes_per_registre)
{
    const size_t cap = bytes_per_registre ? MIDA_BUFFER_LECTURA / bytes_per_registre : *registres_tros;
    if (*registres_tros > cap) *registres_tros = cap ? static_cast<uint32_t>(cap) : 1;
    const size_t bytes = static_cast<size_t>(*registres_tros) * bytes_per_registre;
    if (bytes <= MIDA_BUFFER_LECTURA)
    {
        if (!g_buffer)
        {
            g_buffer = static_cast<char *>(malloc(MIDA_BUFFER_LECTURA));
            g_mida_buffer = g_buffer ? MIDA_BUFFER_LECTURA : 0;
        }
        if (g_buffer) return g_buffer;
    }
    for (;;)
    {
        char *tros = static_cast<char *>(
            AssignaGlobalBloquejat(static_cast<size_t>(*registres_tros) * bytes_per_registre));
        if (tros) return tros;
        if (*registres_tros <= 1)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        *registres_tros = *registres_tros > REDUCCIO_TROS ? *registres_tros - REDUCCIO_TROS : 1;
    }
}

// Adjacent values that keep their order in the row are copied as one piece; a piece whose
// rounded-up block stays inside both the record and the row is copied in whole blocks.
uint32_t AgrupaPecesCopia(const CAMP_CARREGAT *carregats, uint32_t n, bool termina, uint32_t longitud,
                          uint32_t mida, PECA_COPIA *peces)
{
    uint32_t n_peces = 0;
    for (uint32_t j = 0; j < n; j++)
    {
        const CAMP_CARREGAT &c = carregats[j];
        PECA_COPIA *darrera = n_peces ? &peces[n_peces - 1] : nullptr;
        if (!termina && darrera && darrera->de + darrera->amplada == c.posicio_registre &&
            darrera->a + darrera->amplada == c.posicio_fila)
            darrera->amplada += c.amplada;
        else
            peces[n_peces++] = {c.posicio_registre, c.posicio_fila, c.amplada, 0};
    }
    for (uint32_t k = 0; k < n_peces; k++)
    {
        PECA_COPIA &p = peces[k];
        const uint64_t bloc = (static_cast<uint64_t>(p.amplada) + BLOC_COPIA - 1) / BLOC_COPIA * BLOC_COPIA;
        if (p.de + bloc <= longitud && p.a + bloc <= mida) p.bloc = static_cast<uint32_t>(bloc);
    }
    return n_peces;
}
} // namespace

uint32_t DonaRegistresTrosLecturaDBF(uint32_t n_registres, uint32_t bytes_per_registre)
{
    if (bytes_per_registre == 0) return n_registres;
    if (static_cast<uint64_t>(n_registres) * bytes_per_registre < g_mida_tros) return n_registres;
    uint64_t n = g_mida_tros / bytes_per_registre;
    if (n < 1) n = 1;
    return n > n_registres ? n_registres : static_cast<uint32_t>(n);
}

void FixaMidaTrosLecturaDBF(uint64_t bytes)
{
    g_mida_tros = bytes ? bytes : MIDA_TROS_LECTURA_DBF;
}

void AlliberaFilesCarregadesDBF(char **files, uint32_t n_files, uint32_t mida_fila)
{
    if (!files) return;
    if (files == g_guardades.taula) return;
    AlliberaGuardades();
    g_guardades.taula = files;
    g_guardades.files = n_files;
    g_guardades.bytes = static_cast<size_t>(n_files) * mida_fila;
}

void ReiniciaLecturaMassivaDBF()
{
    AlliberaGuardades();
    g_mida_tros = MIDA_TROS_LECTURA_DBF;
    free(g_buffer);
    g_buffer = nullptr;
    g_mida_buffer = 0;
}

uint32_t DonaAmpladaValorCarregatDBF(const BASE_DADES_XP *bd, uint32_t camp)
{
    return CampDinsRegistreBDXP(bd, camp) ? bd->Camp[camp].BytesPerCamp : 0;
}

int CarregaCampsDBFAMemoria(BASE_DADES_XP *bd, int32_t n_camps, const uint32_t *camps, char ***files,
                            uint8_t opcions, uint32_t *mida_fila)
{
    *files = nullptr;
    const bool marca = (opcions & CARREGA_DBF_MARCA_ESBORRAT) != 0;
    const bool termina = (opcions & CARREGA_DBF_TERMINA_VALORS) != 0;
    const uint32_t n = n_camps < 0 ? bd->ncamps : static_cast<uint32_t>(n_camps);
    if (bd->nregistres == 0 || (n == 0 && !marca)) return 1;
    if (n_camps >= 0 && n > 0 && !camps)
    {
        ErrorIntern(LINIA_CAMP_FORA_DE_RANG, MODUL, std::string(" i>bd_xp->ncamps\n\n") + bd->NomFitxer);
        return 0;
    }

    CAMP_CARREGAT *carregats = nullptr;
    if (n > 0)
    {
        carregats = static_cast<CAMP_CARREGAT *>(AssignaGlobalBloquejat(sizeof(CAMP_CARREGAT) * n));
        if (!carregats)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 0;
        }
    }
    uint64_t posicio = marca ? 1 : 0;
    for (uint32_t j = 0; j < n; j++)
    {
        uint32_t i = n_camps < 0 ? j : camps[j];
        if (i >= bd->ncamps)
        {
            AlliberaGlobal(carregats);
            ErrorIntern(LINIA_CAMP_FORA_DE_RANG, MODUL, std::string(" i>bd_xp->ncamps\n\n") + bd->NomFitxer);
            return 0;
        }
        carregats[j].camp = i;
        carregats[j].posicio_fila = static_cast<uint32_t>(posicio);
        carregats[j].posicio_registre = bd->Camp[i].BytesAcumulats;
        // A field lying past the record's end (a damaged description) has an empty value.
        carregats[j].amplada = DonaAmpladaValorCarregatDBF(bd, i);
        carregats[j].text = bd->Camp[i].TipusCamp == 'C';
        posicio += DonaAmpladaValorCarregatDBF(bd, i) + (termina ? 1 : 0);
        if (posicio >= UINT32_MAX)
        {
            AlliberaGlobal(carregats);
            MostraErrorMissatge(msg_general::No_mem);
            return 0;
        }
    }
    const uint32_t mida = static_cast<uint32_t>(posicio + 1);

    ESTAT_OBERTURA estat;
    if (!PreparaFitxer(bd, &estat))
    {
        if (carregats) AlliberaGlobal(carregats);
        return 0;
    }
    // The records announced must be in the file before any row is allocated for them.
    if (!HiCabenRegistres(bd))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        RestauraFitxer(bd, &estat);
        if (carregats) AlliberaGlobal(carregats);
        return 0;
    }
    char **taula = PrenFiles(bd->nregistres, mida);
    if (!taula)
    {
        RestauraFitxer(bd, &estat);
        if (carregats) AlliberaGlobal(carregats);
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }

    const uint32_t longitud = bd->BytesPerRegistre;
    const int pagina = DonaPaginaCodisBDXP(bd);
    // Only texts are converted: values of other types are taken as they are stored.
    bool algun_text = false;
    for (uint32_t j = 0; j < n; j++)
        algun_text = algun_text || carregats[j].text;
    const bool converteix = algun_text && !ValorDBFAInternSenseCanvis(pagina);
    // A record of ASCII bytes alone is left as it is by the library's own conversion.
    const bool mira_registre = converteix && ValorDBFAInternNomesNoAscii(pagina);
    const bool retalla = (opcions & (CARREGA_DBF_TREU_BLANCS_DRETA | CARREGA_DBF_TREU_BLANCS_ESQUERRA)) != 0;
    PECA_COPIA *peces =
        n > 0 ? static_cast<PECA_COPIA *>(AssignaGlobalBloquejat(sizeof(PECA_COPIA) * n)) : nullptr;
    if (n > 0 && !peces)
    {
        AlliberaMatriu2D(taula);
        RestauraFitxer(bd, &estat);
        AlliberaGlobal(carregats);
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    const uint32_t n_peces = AgrupaPecesCopia(carregats, n, termina, longitud, mida, peces);
    uint32_t registres_tros = DonaRegistresTrosLecturaDBF(bd->nregistres, longitud);
    char *tros = nullptr;
    bool ok = PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre);
    if (!ok)
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
    else
    {
        tros = AssignaTros(&registres_tros, longitud);
        ok = tros != nullptr;
    }

    // A memory-buffered file already holds the records: they are taken where they lie.
    const FITXER_MEMORIA *memoria = bd->ModeAcces == 1 ? bd->FitxerMemoria : nullptr;
    const char *en_memoria = nullptr;
    if (ok && memoria && memoria->dades && memoria->tipus != 't' &&
        static_cast<uint64_t>(bd->OffsetPrimerRegistre) + static_cast<uint64_t>(bd->nregistres) * longitud <=
            memoria->longitud)
        en_memoria = memoria->dades + bd->OffsetPrimerRegistre;

    uint32_t al_tros = 0, usat = 0;
    for (uint32_t r = 0; ok && r < bd->nregistres; r++)
    {
        if (en_memoria)
        {
            al_tros = bd->nregistres;
            usat = r;
        }
        else if (usat == al_tros)
        {
            uint32_t queden = bd->nregistres - r;
            al_tros = queden < registres_tros ? queden : registres_tros;
            usat = 0;
            if (!LlegeixFitxerBDXP(bd, tros, static_cast<size_t>(al_tros) * longitud))
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer);
                ok = false;
                break;
            }
        }
        const char *registre = (en_memoria ? en_memoria : tros) + static_cast<size_t>(usat) * longitud;
        usat++;
        char *fila = taula[r];
        if (marca) fila[0] = registre[0];
        const bool converteix_registre = converteix && (!mira_registre || TeBytesNoAsciiDBF(registre, longitud));
        if (!retalla && !converteix_registre)
        {
            // The common case: each value's bytes as they are stored, in blocks of a fixed size
            // that the compiler copies without a call.
            for (uint32_t k = 0; k < n_peces; k++)
            {
                const PECA_COPIA &p = peces[k];
                char *valor = fila + p.a;
                const char *font = registre + p.de;
                if (p.bloc)
                    for (uint32_t b = 0; b < p.bloc; b += BLOC_COPIA)
                        memcpy(valor + b, font + b, BLOC_COPIA);
                else
                    memcpy(valor, font, p.amplada);
                if (termina) valor[p.amplada] = '\0';
            }
        }
        else
            for (uint32_t j = 0; j < n; j++)
            {
                const CAMP_CARREGAT &c = carregats[j];
                const uint32_t amplada = c.amplada;
                char *valor = fila + c.posicio_fila;
                memcpy(valor, registre + c.posicio_registre, amplada);
                // Only a value that ends in blanks gets a zero, so that it stays inside the slot.
                if ((opcions & CARREGA_DBF_TREU_BLANCS_DRETA) && amplada > 0 && EsBlanc(valor[amplada - 1]))
                    TreuBlancsDretaN(valor, amplada);
                if (opcions & CARREGA_DBF_TREU_BLANCS_ESQUERRA) TreuBlancsEsquerraN(valor, amplada);
                if (c.text && converteix_registre) ConverteixValorDBFAIntern(valor, amplada, pagina);
                if (termina) valor[amplada] = '\0';
            }
        fila[mida - 1] = '\0';
    }

    if (ok && en_memoria && FitxerMemoriaTallat(memoria))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        ok = false;
    }
    if (tros && tros != g_buffer) AlliberaGlobal(tros);
    if (carregats) AlliberaGlobal(carregats);
    if (peces) AlliberaGlobal(peces);
    RestauraFitxer(bd, &estat);
    if (!ok)
    {
        AlliberaMatriu2D(taula);
        return 0;
    }
    *files = taula;
    if (mida_fila) *mida_fila = mida;
    return 1;
}

int CarregaCampsDBF(BASE_DADES_XP *bd, int32_t n_camps, const uint32_t *camps, char ***files, uint8_t termina,
                    uint8_t marca_esborrat, uint8_t treu_blancs_dreta, uint32_t *mida_fila)
{
    uint8_t opcions = 0;
    if (termina) opcions |= CARREGA_DBF_TERMINA_VALORS;
    if (marca_esborrat) opcions |= CARREGA_DBF_MARCA_ESBORRAT;
    if (treu_blancs_dreta) opcions |= CARREGA_DBF_TREU_BLANCS_DRETA;
    return CarregaCampsDBFAMemoria(bd, n_camps, camps, files, opcions, mida_fila);
}
