// Check and repair of a DBF table, on a copy of the input. The check writes nothing; a repair
// that stops early keeps what it wrote (a table refused before any write stays untouched);
// a complete repair leaves a table that a second check finds clean, that opens again with its
// records if it opened before, and whose descriptors it left in place.
#include "fuzz_support.h"

#include "dbf/dbf_check.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"

#include <algorithm>
#include <string>

namespace
{
struct TAULA_VISTA
{
    bool oberta = false;
    uint32_t nregistres = 0;
    uint32_t ncamps = 0;
};

TAULA_VISTA Obre(const std::string &nom, bool tolerant)
{
    TAULA_VISTA v;
    ToleraLongitudRegistreDBF(tolerant);
    BASE_DADES_XP *bd = ObreDBF(nom.c_str(), OBRE_DBF_SENSE_REL);
    ToleraLongitudRegistreDBF(false);
    if (!bd) return v;
    v.oberta = true;
    v.nregistres = bd->nregistres;
    v.ncamps = bd->ncamps;
    AlliberaBDXP(bd);
    return v;
}

uint32_t U32(const std::string &f, size_t p)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(f[p])) |
           static_cast<uint32_t>(static_cast<uint8_t>(f[p + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[p + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(f[p + 3])) << 24;
}

bool EsEstesa(const std::string &f)
{
    return f.size() >= 32 && static_cast<uint8_t>(f[0]) == 0x90;
}

// The header length the file announces.
uint32_t LongitudCapcalera(const std::string &f)
{
    const uint32_t baix = U32(f, 8) & 0xFFFFu;
    // In an extended table bytes 30-31 hold the high half.
    return EsEstesa(f) ? baix | (U32(f, 28) & 0xFFFF0000u) : baix;
}

// Where the header reaches at least: past the descriptors and, in an extended table, past every
// long name that its descriptor places after them.
uint64_t FiCapcalera(const std::string &f, uint32_t ncamps)
{
    const uint64_t inici = 32ull * ncamps + 33;
    uint64_t fi = inici;
    for (uint32_t i = 0; EsEstesa(f) && i < ncamps && 32ull * i + 64 <= f.size(); i++)
    {
        const size_t d = 32 + 32 * static_cast<size_t>(i);
        const uint8_t longitud = static_cast<uint8_t>(f[d + 29]);
        const uint64_t offset = U32(f, d + 25);
        if (longitud >= 1 && longitud <= 128 && offset >= inici) fi = std::max(fi, offset + longitud);
    }
    return fi;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    const std::string carpeta = kxfuzz::CarpetaNeta("dbf_check");
    const std::string cami = carpeta + "/t.dbf";
    if (!kxfuzz::EscriuFitxer(cami, dades, mida)) return 0;
    const std::string nom = kxfuzz::Windows(cami);
    const std::string original(reinterpret_cast<const char *>(dades), mida);

    const TAULA_VISTA abans = Obre(nom, false);
    // What the check itself sees: the descriptors it reads end 32 n + 33 bytes into the file.
    const TAULA_VISTA vista = Obre(nom, true);
    const uint64_t fi_descriptors = 32ull * vista.ncamps + 33;

    const uint32_t comprovat = ComprovaIReparaDBF(nom.c_str(), 0);
    KX_FUZZ_COMPROVA(kxfuzz::LlegeixFitxer(cami) == original);
    // Records announced inside the header: the table is refused (and so untouched below).
    const bool capcalera_curta = vista.oberta && original.size() >= 32 &&
                                 LongitudCapcalera(original) < FiCapcalera(original, vista.ncamps);
    if (capcalera_curta) KX_FUZZ_COMPROVA(comprovat & DBF_DANY_NO_COMPLETAT);

    const uint32_t reparat = ComprovaIReparaDBF(nom.c_str(), 1);
    const std::string despres = kxfuzz::LlegeixFitxer(cami);
    if (capcalera_curta) KX_FUZZ_COMPROVA(reparat & DBF_DANY_NO_COMPLETAT);
    if (reparat & DBF_DANY_NO_COMPLETAT)
    {
        // A repair that stops early keeps what it already wrote; a table refused before its first
        // write stays as it was.
        if (capcalera_curta || !vista.oberta) KX_FUZZ_COMPROVA(despres == original);
        return 0;
    }
    // Only a repair of the header itself may write into it; nothing cuts the file inside it.
    if (vista.oberta && fi_descriptors <= original.size())
    {
        KX_FUZZ_COMPROVA(despres.size() >= fi_descriptors);
        if (!(reparat & (DBF_DANY_CAMP_F | DBF_DANY_N_MASSA_AMPLE | DBF_DANY_MIDA_REGISTRE)))
            KX_FUZZ_COMPROVA(despres.compare(0, fi_descriptors, original, 0, fi_descriptors) == 0);
    }
    // A blank logical value is reported whatever is done: the repair leaves it blank.
    const uint32_t segona = ComprovaIReparaDBF(nom.c_str(), 0);
    KX_FUZZ_COMPROVA((segona & ~static_cast<uint32_t>(DBF_DANY_L_INVALID)) == 0);
    KX_FUZZ_COMPROVA(kxfuzz::LlegeixFitxer(cami) == despres);
    if (abans.oberta)
    {
        const TAULA_VISTA ara = Obre(nom, false);
        KX_FUZZ_COMPROVA(ara.oberta);
        KX_FUZZ_COMPROVA(ara.nregistres == abans.nregistres);
    }
    return 0;
}
