/*
 * Puts a DBF table on a dependency list, then the files that its character fields name.
 * AfegeixTaulaDBF opens the table, lists it with its certificate companion and hands the open
 * descriptor to RecorreCamps, which gets a reading plan from DonaCampsCaracterARecorrer and passes
 * each usable value back to the gatherer. The choice of fields travels in a LLISTA_CAMPS that
 * DonaCampsHipervincleTaula or DonaCampsFitxerTaulaSimbols can fill beforehand and
 * AlliberaLlistaCamps empties. The dependency list is shared by the whole chain, and its Noms
 * turning null tells that memory ran out.
 */
#include "kxz/table_scan.h"

#include "kxz/path_variables.h"
#include "kxz/references.h"

#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Opens a table's descriptor without messages of its own: the gatherer reports "Cannot open".
BASE_DADES_XP *ObreTaulaEnSilenci(const char *cami)
{
    // The flag is global, so its earlier value is kept and put back on success and failure alike;
    // a caller that was already silent stays so.
    const uint8_t abans = SENSE_MISSATGES;
    SENSE_MISSATGES = 1;
    BASE_DADES_XP *bd = ObreDBF(cami, OBRE_DBF_SENSE_REL);
    if (bd)
    {
        // The mode has to be in the descriptor before ObreFitxerBDXP opens the data file with it.
        CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
        if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
        {
            AlliberaBDXP(bd);
            bd = nullptr;
        }
    }
    SENSE_MISSATGES = abans;
    return bd;
}

// Grows the array by one slot. When realloc fails the old array is still owned by the list, and
// when strdup fails n is not raised, so in both cases AlliberaLlistaCamps can release what is
// there.
bool AfegeixNom(LLISTA_CAMPS *camps, const char *nom)
{
    char **noms = static_cast<char **>(realloc(camps->Noms, (camps->n + 1) * sizeof(char *)));
    if (!noms) return false;
    camps->Noms = noms;
    camps->Noms[camps->n] = strdup(nom);
    if (!camps->Noms[camps->n]) return false;
    camps->n++;
    return true;
}

// A null list or one marked Tots takes every 'C' field; otherwise the field's name must be in the
// list, in any letter case. Fields of other types are refused even when named.
bool EsTriat(const CAMP_BD_XP &camp, const LLISTA_CAMPS *camps)
{
    if (camp.TipusCamp != 'C') return false;
    if (!camps || camps->Tots) return true;
    for (uint32_t i = 0; i < camps->n; ++i)
        if (camps->Noms[i] && KxIgualsSenseCas1252(camps->Noms[i], camp.NomCamp)) return true;
    return false;
}

// The certificate companion of a file (its extension's last character made "K"), listed when
// it exists; only when the list reads through a location table.
int AfegeixCertificat(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare)
{
    if (!llista->Ubicacions) return 0;
    char ext[8];
    if (!*DonaExtensio(ext, sizeof ext, cami)) return 0;
    std::string certificat = cami;
    // "roads.dbf" gives "roads.dbK". The location is looked up with a separate copy, so that the
    // list receives the name in its stored form and not the place where the file was found.
    certificat.back() = 'K';
    std::string ubicacio = certificat;
    if (ComprovaAccesFitxer(DonaUbicacioFitxer(ubicacio.data(), llista->Ubicacions), 0) != 0) return 0;
    return AfegeixFitxerLlistaDependencies(llista, certificat.c_str(), pare, TIPUS_DEP_CERTIFICACIO) < 0 ? 1
                                                                                                         : 0;
}

// The scan of the chosen fields, one column at a time. 0, or 1 after a message.
int RecorreCamps(LLISTA_DEPENDENCIES *llista, BASE_DADES_XP *bd, const char *taula, const char *base,
                 const LLISTA_CAMPS *camps, int32_t index)
{
    uint16_t n = 0;
    PLA_CAMP_RECORREGUT *pla = nullptr;
    if (DonaCampsCaracterARecorrer(bd, &n, &pla, camps) != 0)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, taula);
        return 1;
    }
    // With no field chosen the plan is null, so there is nothing to free.
    if (n == 0) return 0;
    // The buffer holds at least MIDA_CAMI characters and the terminator, even for narrow fields,
    // because the reference is prepared in this same buffer and may grow beyond the field's width.
    uint32_t mes_ample = MIDA_CAMI;
    for (uint16_t i = 0; i < n; ++i)
        mes_ample = std::max(mes_ample, pla[i].Amplada);
    std::vector<char> valor(static_cast<size_t>(mes_ample) + 1);
    const int pagina = DonaPaginaCodisDBF(bd->JocCaracters, PAGINA_CODIS_OEM);
    const char *document = base ? base : taula;
    int resultat = 0;
    for (uint16_t c = 0; c < n && resultat == 0; ++c)
    {
        uint64_t posicio = pla[c].Primer;
        for (uint32_t r = 0; r < bd->nregistres; ++r)
        {
            if (!LlegeixAPosicioBDXP(bd, posicio, valor.data(), pla[c].Amplada))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, taula);
                resultat = 1;
                break;
            }
            // Width plus gap is one whole record: a 12-byte field in 50-byte records has a gap of
            // 38, so the next value is 50 bytes on. The sum is made in 64 bits, as a large table
            // can pass 4 GiB.
            posicio += pla[c].Amplada + static_cast<uint64_t>(pla[c].Salt);
            // Values fill their field without a terminator; the buffer's extra byte leaves room
            // for one at the full width.
            valor[pla[c].Amplada] = '\0';
            if (!EsTextCami(valor.data())) continue;
            ConverteixValorDBFAIntern(valor.data(), pla[c].Amplada, pagina);
            TreuBlancsDreta(valor.data());
            // Measured after conversion and trimming, so that padding blanks do not count. A value
            // too long for a path is skipped, not treated as a failure.
            if (strlen(valor.data()) >= MIDA_CAMI) continue;
            if (PreparaReferenciaFitxer(valor.data(), document, llista->Ubicacions) != 0 ||
                EsFitxerSotaVariablePath(valor.data(), llista->VariablesPath))
                continue;
            // The result is not looked at: a referenced file that fails does not stop the scan.
            // Only the loss of the list itself does.
            AfegeixFitxerIDependencies(llista, valor.data(), index, TIPUS_DEP_ATRIBUT);
            if (!llista->Noms)
            {
                resultat = 1; // out of memory: the list is gone
                break;
            }
        }
    }
    free(pla);
    return resultat;
}
} // namespace

// Leaves the list empty and ready to be filled again, but does not touch Tots; the functions that
// fill a list reset it themselves. Noms must be null or a heap array, hence the zero-fill before
// first use.
void AlliberaLlistaCamps(LLISTA_CAMPS *camps)
{
    if (!camps) return;
    for (uint32_t i = 0; camps->Noms && i < camps->n; ++i)
        free(camps->Noms[i]);
    free(camps->Noms);
    camps->Noms = nullptr;
    camps->n = 0;
}

int DonaCampsCaracterARecorrer(const BASE_DADES_XP *bd, uint16_t *n, PLA_CAMP_RECORREGUT **pla,
                               const LLISTA_CAMPS *camps)
{
    *n = 0;
    *pla = nullptr;
    // Two passes with the same test: the first sizes the array, the second fills it.
    uint32_t triats = 0;
    for (uint32_t i = 0; i < bd->ncamps; ++i)
        if (EsTriat(bd->Camp[i], camps)) ++triats;
    if (triats == 0) return 0;
    // The count is returned in 16 bits, so chosen fields beyond 65535 are left out; the filling
    // loop stops at the same limit.
    if (triats > UINT16_MAX) triats = UINT16_MAX;
    *pla = static_cast<PLA_CAMP_RECORREGUT *>(calloc(triats, sizeof(PLA_CAMP_RECORREGUT)));
    if (!*pla)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t i = 0; i < bd->ncamps && *n < triats; ++i)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (!EsTriat(c, camps)) continue;
        PLA_CAMP_RECORREGUT &p = (*pla)[(*n)++];
        p.Amplada = c.BytesPerCamp;
        // With records starting at byte 161 and 21 bytes before the field in its record, the first
        // value is at 182.
        p.Primer = bd->OffsetPrimerRegistre + c.BytesAcumulats;
        p.Salt = bd->BytesPerRegistre - c.BytesPerCamp;
    }
    return 0;
}

int AfegeixTaulaDBF(LLISTA_DEPENDENCIES *llista, const char *taula, const char *base,
                    const LLISTA_CAMPS *camps, int32_t pare, uint32_t tipus)
{
    // A table already listed gains only the link from its new parent; it is neither opened nor
    // scanned again.
    int32_t index = CercaFitxerLlistaDependencies(llista, taula);
    if (index >= 0)
    {
        AfegeixDependencia(llista, pare, index, tipus);
        return 0;
    }
    std::string ubicacio = taula;
    const char *fitxer = DonaUbicacioFitxer(ubicacio.data(), llista->Ubicacions);
    BASE_DADES_XP *bd = ObreTaulaEnSilenci(fitxer);
    if (!bd)
    {
        AvisaNoPucObrir(fitxer);
        return 1;
    }
    // Listed before its fields are scanned, so a call for this same table made during the scan
    // ends at the check above instead of recursing.
    index = AfegeixFitxerLlistaDependencies(llista, taula, pare, tipus);
    int resultat = index < 0 ? 1 : AfegeixCertificat(llista, taula, index);
    const bool recorre =
        !(llista->Opcions & OPCIO_SENSE_CAMPS_TAULA) && !(camps && camps->n == 0 && !camps->Tots);
    // Noms is tested again because adding the certificate may have lost the list. Messages use the
    // located file, while references are resolved against the base or the table's stored name.
    if (resultat == 0 && llista->Noms && recorre)
        resultat = RecorreCamps(llista, bd, fitxer, base ? base : taula, camps, index);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return resultat;
}

int RecullDependenciesTaulaDBF(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    return AfegeixTaulaDBF(llista, cami, nullptr, nullptr, pare, tipus);
}

int DonaCampsHipervincleTaula(const char *seccio_taula, char **seccions, uint32_t n_seccions,
                              LLISTA_CAMPS *camps, const char *rel, const char *taula,
                              LLISTA_DEPENDENCIES *llista)
{
    AlliberaLlistaCamps(camps);
    camps->Tots = 0;
    // A listed table will not be scanned again, so its fields are not needed and the list stays
    // empty.
    if (CercaFitxerLlistaDependencies(llista, taula) >= 0) return 0;
    std::string ubicacio = rel;
    const std::string fitxer = DonaUbicacioFitxer(ubicacio.data(), llista ? llista->Ubicacions : nullptr);
    if (ComprovaAccesFitxer(fitxer.c_str(), 4) != 0)
    {
        AvisaNoPucObrir(fitxer.c_str());
        return 1;
    }
    const uint32_t versio = LlegeixVersREL(fitxer.c_str());
    // 3.9 and 4.1 choose every field; 4.2 and 5.0 go on to read the sections.
    if (versio < 4 || (versio == 4 && LlegeixSubVersREL(fitxer.c_str()) < 2))
    {
        camps->Tots = 1;
        return 0;
    }
    size_t n_llegides = 0;
    char **llegides = nullptr;
    // Names passed in belong to the caller. Those read here are kept in `llegides` too, so that
    // only they are released at the end.
    if (!seccions)
    {
        llegides = DonaSeccionsINI(fitxer.c_str(), &n_llegides);
        seccions = llegides;
        n_seccions = static_cast<uint32_t>(n_llegides);
    }
    const std::string prefix = std::string(seccio_taula) + ":";
    int resultat = 0;
    for (uint32_t i = 0; seccions && i < n_seccions && resultat == 0; ++i)
    {
        const char *s = seccions[i];
        // For the table section "ROADS" the prefix is "ROADS:", and "roads:PHOTO" yields "PHOTO".
        // The length test drops a section with nothing after the colon.
        if (!s || strlen(s) <= prefix.size() || !ComencaSenseCasKXZ(s, prefix.c_str())) continue;
        if (LlegeixLongRangINI(fitxer.c_str(), s, "EsHipervincle", 0, 1, 0) != 1 &&
            LlegeixLongRangINI(fitxer.c_str(), s, "EsContingutIncrustat", 0, 1, 0) != 1)
            continue;
        if (!AfegeixNom(camps, s + prefix.size()))
        {
            MostraErrorMissatge(msg_general::No_mem);
            resultat = 1;
        }
    }
    if (llegides) AlliberaSeccionsINI(llegides);
    return resultat;
}

int DonaCampsFitxerTaulaSimbols(LLISTA_CAMPS *camps, const char *taula, LLISTA_DEPENDENCIES *llista)
{
    AlliberaLlistaCamps(camps);
    camps->Tots = 0;
    if (CercaFitxerLlistaDependencies(llista, taula) >= 0) return 0;
    std::string ubicacio = taula;
    const char *fitxer = DonaUbicacioFitxer(ubicacio.data(), llista ? llista->Ubicacions : nullptr);
    const uint8_t abans = SENSE_MISSATGES;
    SENSE_MISSATGES = 1;
    BASE_DADES_XP *bd = ObreDBF(fitxer, OBRE_DBF_SENSE_REL);
    // Restored before the result is tested, or the warning below would be silenced as well.
    SENSE_MISSATGES = abans;
    if (!bd)
    {
        AvisaNoPucObrir(fitxer);
        return 1;
    }
    int resultat = 0;
    for (uint32_t i = 0; i < bd->ncamps && resultat == 0; ++i)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (c.TipusCamp != 'C') continue;
        if (!KxIgualsSenseCas1252(c.NomCamp, "FI_PATRO") && !KxIgualsSenseCas1252(c.NomCamp, "FI_ICONA") &&
            !KxIgualsSenseCas1252(c.NomCamp, "FI_SIMBOL"))
            continue;
        if (!AfegeixNom(camps, c.NomCamp))
        {
            MostraErrorMissatge(msg_general::No_mem);
            resultat = 1;
        }
    }
    // Only the descriptor was needed for the field names. The names were duplicated by AfegeixNom,
    // so they outlive it.
    AlliberaBDXP(bd);
    return resultat;
}
