// The reference-system tables as a user or an installation hands them over: one of the eight
// files (chosen by the first byte: table number in bits 0-2, the user file "u_" instead of the
// master file "m_" with bit 3, case-insensitive keys with bit 4) replaced by the rest of the
// input in the working folder, where it is found before the installed one. Every key of the
// loaded file is looked up again through the central lookup and the searches.
#include "fuzz_support.h"

#include "dbf/dbf_fields.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "refsys/refsys_tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const uint32_t MAX_CAMPS = 12;
const uint32_t MAX_REGISTRES = 12;
const size_t MIDA_VALOR = 255;

void ConsultaDBF(const TAULA_SIST_REF &t, uint32_t taula, bool usuari, uint32_t flags)
{
    const BASE_DADES_XP *bd = usuari ? t.TaulaUsuari : t.TaulaMestre;
    char *const *registres = usuari ? t.RegistresUsuari : t.RegistresMestre;
    if (!bd || !registres) return;
    char valor[MIDA_VALOR + 1], desti[MIDA_VALOR + 1];
    const uint32_t n_camps = std::min(bd->ncamps, MAX_CAMPS);
    for (uint32_t r = 0; r < std::min(bd->nregistres, MAX_REGISTRES); r++)
        for (uint32_t c = 0; c < n_camps; c++)
        {
            LlegeixCampRegistreSistRef(bd, registres, c, r, valor, MIDA_VALOR);
            const char *nom = bd->Camp[c].NomCamp;
            const char *camp_cerca = c == 0 ? nullptr : nom;
            for (int32_t ocurrencia : {OCURRENCIA_SR_UNICA, 0, 1})
                LlegeixCampSistRef(desti, MIDA_VALOR, bd->Camp[(c + 1) % bd->ncamps].NomCamp, valor,
                                   ocurrencia, taula, camp_cerca, nullptr, flags);
            uint32_t n = 0, *indexos = nullptr;
            CercaRegistresSistRef(bd, registres, c, valor, &n, &indexos, (flags & CERCA_SR_INSENSIBLE) != 0);
            free(indexos);
            indexos = nullptr;
            CercaRegistresSistRefPerPrefix(bd, registres, c, valor, &n, &indexos);
            free(indexos);
        }
    if (bd->nregistres > 0 && bd->ncamps > 0 && (taula == TAULA_SR_GEODES || taula == TAULA_SR_IDOFIC))
    {
        char id[81];
        LlegeixCampRegistreSistRef(bd, registres, 0, 0, valor, MIDA_VALOR);
        const std::string clau(valor, strnlen(valor, sizeof id - 1));
        memcpy(id, clau.c_str(), clau.size() + 1);
        DonaIdGeodesOficial(id, sizeof id, nullptr, 1);
        memcpy(id, clau.c_str(), clau.size() + 1);
        DonaIdGeodesAlternatiu(id, sizeof id, "EPSG");
    }
}

void ConsultaINI(const TAULA_SIST_REF &t, uint32_t taula, bool usuari, uint32_t flags)
{
    const char *cami = usuari ? t.CamiUsuari : t.CamiMestre;
    if (!cami) return;
    char seccions[2048];
    LlegeixCadenaINI(nullptr, nullptr, "", seccions, sizeof seccions, cami);
    char desti[MIDA_VALOR + 1];
    int n = 0;
    for (const char *s = seccions; *s && n < 8; s += strlen(s) + 1, n++)
    {
        LlegeixCampSistRef(desti, MIDA_VALOR, "descriptor", s, OCURRENCIA_SR_UNICA, taula, nullptr, nullptr,
                           flags);
        LlegeixCampSistRef(desti, MIDA_VALOR, "zone", s, 0, taula, nullptr, nullptr, flags);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    if (mida < 1) return 0;
    TancaTaulesSistRef();
    ReiniciaCacheINI();
    const uint32_t taula = dades[0] & 7u;
    TAULA_SIST_REF &t = TAULES_SIST_REF[taula];
    const bool usuari = (dades[0] & 8u) && (t.PermetUsuari & 1u);
    const uint32_t flags =
        (usuari ? CERCA_SR_USUARI : CERCA_SR_MESTRE) | ((dades[0] & 16u) ? CERCA_SR_INSENSIBLE : 0);

    const std::string carpeta = kxfuzz::CarpetaNeta("refsys");
    const std::string cami = carpeta + "/" + (usuari ? "u_" : "m_") + t.NomFitxer;
    if (!kxfuzz::EscriuFitxer(cami, dades + 1, mida - 1)) return 0;
    free(DIRECTORI_TREBALL);
    DIRECTORI_TREBALL = strdup(kxfuzz::Windows(carpeta).c_str());

    ObreTaulaSistRef(taula);
    if (t.CampClau)
        ConsultaDBF(t, taula, usuari, flags);
    else
        ConsultaINI(t, taula, usuari, flags);
    TancaTaulesSistRef();
    ReiniciaCacheINI();
    free(DIRECTORI_TREBALL);
    DIRECTORI_TREBALL = nullptr;
    return 0;
}
