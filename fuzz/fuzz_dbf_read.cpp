// DBF tables as a user hands them over: the opener, every cell and record in both access modes
// (stream and memory-buffered file), the bulk reader of chosen fields, and the in-memory table
// with its sort, key search and cell reader.
#include "fuzz_support.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/arrays.h"
#include "general/strings.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Enough to reach every kind of field while each input stays quick.
const uint32_t MAX_CAMPS = 24;
const uint32_t MAX_REGISTRES = 48;
const uint32_t MAX_AMPLADA_LLEGIDA = 1u << 16;

bool CampDinsRegistre(const BASE_DADES_XP *bd, uint32_t i)
{
    const CAMP_BD_XP &c = bd->Camp[i];
    return static_cast<uint64_t>(c.BytesAcumulats) + c.BytesPerCamp <= bd->BytesPerRegistre;
}

void LlegeixCelles(BASE_DADES_XP *bd, uint32_t mode_acces)
{
    bd->ModeAcces = mode_acces;
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return;
    const uint32_t n_registres = std::min(bd->nregistres, MAX_REGISTRES);
    const uint32_t n_camps = std::min(bd->ncamps, MAX_CAMPS);
    std::vector<char> valor;
    for (uint32_t r = 0; r < n_registres; r++)
    {
        for (uint32_t c = 0; c < n_camps; c++)
        {
            const uint32_t amplada = bd->Camp[c].BytesPerCamp;
            if (amplada > MAX_AMPLADA_LLEGIDA) continue;
            valor.assign(amplada + 1, '\0');
            LlegeixCellaDBF(bd, c, r, valor.data());
        }
        if (bd->BytesPerRegistre <= MAX_AMPLADA_LLEGIDA)
        {
            valor.assign(bd->BytesPerRegistre + 1, '\0');
            LlegeixRegistreDBF(bd, r, valor.data());
        }
    }
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    bd->ModeAcces = 0;
}

// The bulk reader: every field, and each field alone, with a few combinations of options. A
// row holds the fields that lie in the record, so its size never exceeds what the record and
// the options account for.
void CarregaCamps(BASE_DADES_XP *bd, uint8_t opcions)
{
    uint64_t maxim = 2 + bd->ncamps;
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (CampDinsRegistre(bd, i)) maxim += bd->Camp[i].BytesPerCamp;
    char **files = nullptr;
    uint32_t mida = 0;
    if (CarregaCampsDBFAMemoria(bd, -1, nullptr, &files, opcions, &mida) == 1 && files)
    {
        KX_FUZZ_COMPROVA(mida <= maxim);
        AlliberaMatriu2D(files);
    }
    for (uint32_t i = 0; i < std::min(bd->ncamps, MAX_CAMPS); i++)
    {
        files = nullptr;
        if (CarregaCampsDBFAMemoria(bd, 1, &i, &files, opcions, &mida) == 1 && files)
        {
            KX_FUZZ_COMPROVA(mida <= 3 + (CampDinsRegistre(bd, i) ? bd->Camp[i].BytesPerCamp : 0));
            AlliberaMatriu2D(files);
        }
    }
}

// The in-memory table: sorted on each field, every record's own value is found again.
void TaulaEnMemoria(const std::string &nom)
{
    TAULA_DBF_MEMORIA t = {};
    if (CarregaDBFEnMemoria(&t, nom.c_str(), CARREGA_DBF_MEMORIA_INFORMA) != 0 || !t.registres)
    {
        AlliberaDBFEnMemoria(&t);
        return;
    }
    const BASE_DADES_XP *bd = t.bd;
    std::vector<char> valor;
    for (uint32_t c = 0; c < std::min(bd->ncamps, MAX_CAMPS); c++)
    {
        if (OrdenaDBFEnMemoria(&t, c) != 0) continue;
        const CAMP_BD_XP &camp = bd->Camp[c];
        const bool dins = CampDinsRegistre(bd, c);
        // A value is never longer than the bytes of the record.
        valor.assign((dins ? camp.BytesPerCamp : std::min(camp.BytesPerCamp, bd->BytesPerRegistre)) + 1,
                     '\0');
        for (uint32_t p = 0; p < std::min(bd->nregistres, MAX_REGISTRES); p++)
        {
            LlegeixCellaDBFEnMemoria(&t, c, p, valor.data());
            if (!dins) continue;
            std::string clau(t.registres[p] + camp.BytesAcumulats, camp.BytesPerCamp);
            if (clau.find('\0') != std::string::npos) continue;
            int64_t trobat = CercaClauDBFEnMemoria(&t, c, clau.c_str());
            KX_FUZZ_COMPROVA(trobat >= 0 && static_cast<uint64_t>(trobat) < bd->nregistres);
            KX_FUZZ_COMPROVA(memcmp(t.registres[trobat] + camp.BytesAcumulats, clau.data(), clau.size()) ==
                             0);
        }
        CercaClauDBFEnMemoria(&t, c, "");
    }
    AlliberaDBFEnMemoria(&t);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ReiniciaDBFEnMemoria();
    ReiniciaLecturaMassivaDBF();
    const std::string carpeta = kxfuzz::CarpetaNeta("dbf_read");
    const std::string cami = carpeta + "/t.dbf";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(cami);

    BASE_DADES_XP *bd = ObreDBF(nom.c_str(), OBRE_DBF_SENSE_REL);
    if (bd)
    {
        LlegeixCelles(bd, 0);
        LlegeixCelles(bd, 1);
        CarregaCamps(bd, CARREGA_DBF_MARCA_ESBORRAT | CARREGA_DBF_TERMINA_VALORS);
        // Chunks of a few records, and trimmed values.
        FixaMidaTrosLecturaDBF(64);
        CarregaCamps(bd, CARREGA_DBF_TREU_BLANCS_ESQUERRA | CARREGA_DBF_TREU_BLANCS_DRETA);
        ReiniciaLecturaMassivaDBF();
        AlliberaBDXP(bd);
    }
    TaulaEnMemoria(nom);
    return 0;
}
