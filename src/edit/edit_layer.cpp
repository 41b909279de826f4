/*
 * Gathers the steps that edits of an arc layer share before, during and after their writes.
 * Opening a polygon file checks its extension, header and kind in turn, and the \".rel\" lookup
 * finds which polygon files depend on the arcs. While writing, an edit registers each file with
 * FITXERS_CANVIATS before changing it, so that Falla can name the files already touched. The test
 * hook's number is shared by all those objects.
 */
#include "edit/edit_layer.h"

#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/global_memory.h"

#include <cstring>

bool LlegeixCapcaleraEdicio(FILE *f, const char *tipus, const char *nom, CAPCALERA_VECTOR *cap)
{
    return LlegeixCapcaleraVectorV11(f, tipus, cap, nom) == 0;
}

void MostraErrorIndexNoCoincideix(const char *nom)
{
    MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Fitxer_s_canviat, nom ? nom : "").c_str(),
                      DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
}

std::vector<std::string> DonaPoligonsCiclatsArcs(const char *cami_arc)
{
    std::vector<std::string> r;
    char base[MIDA_CAMI], rel[MIDA_CAMI], carpeta[MIDA_CAMI];
    // For \"roads.arc\" the relations file is \"roadsA.rel\". If it does not exist the list is
    // empty, which is not an error.
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    std::string nom_rel = std::string(base) + "A.rel";
    if (!DonaCamiAbsolut(rel, nom_rel.c_str()) || ComprovaAccesFitxer(rel, 0) != 0) return r;
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    const char seccio[] = "OVERVIEW:ASPECTES_TECNICS";
    int n = ComptaClausNumeradesINI(seccio, "Ciclat", rel, 0);
    // The keys count from 1: Ciclat1, Ciclat2 and so on. Empty values are skipped, and two keys
    // naming the same file yield it twice.
    for (int i = 1; i <= n; i++)
    {
        char clau[32], valor[MIDA_CAMI];
        snprintf(clau, sizeof clau, "Ciclat%d", i);
        LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, rel);
        if (!valor[0]) continue;
        // Values are resolved against the folder of the \".rel\", not the current directory;
        // without a result the value is used as written.
        const char *resolt = ResolCamiRelatiu(carpeta, valor, true);
        char absolut[MIDA_CAMI];
        if (!DonaCamiAbsolut(absolut, resolt ? resolt : valor)) continue;
        AfegeixExtensioSiCal(absolut, "pol");
        if (ComprovaAccesFitxer(absolut, 0) == 0) r.push_back(absolut);
    }
    return r;
}

namespace
{
uint32_t g_fitxer_que_falla = 0;
}

void FixaFalladaEscripturaEdicio(uint32_t k)
{
    g_fitxer_que_falla = k;
}

bool FITXERS_CANVIATS::Afegeix(const char *nom)
{
    std::string n = nom ? nom : "";
    // Names are compared as exact text, so an edit must spell a file the same way each time for it
    // to count once.
    for (const std::string &x : noms_)
        if (x == n) return true;
    // The size plus one is this file's position: with the hook at 2, the first file is accepted
    // and the second distinct one fails. It is not stored, so trying it again fails again.
    if (g_fitxer_que_falla != 0 && noms_.size() + 1 == g_fitxer_que_falla)
    {
        MostraErrorEscriptura(n.c_str());
        return false;
    }
    noms_.push_back(n);
    return true;
}

int FITXERS_CANVIATS::Falla() const
{
    // With nothing changed yet there is nothing to warn about, but the result is still 1, so
    // callers can return it directly.
    if (noms_.empty()) return 1;
    std::string llista;
    for (const std::string &x : noms_)
        llista += (llista.empty() ? "" : ", ") + x;
    MostraErrorMissatge(msg_general::Edicio_interrompuda_fitxers_canviats_s, llista);
    return 1;
}

bool RenovaBlocResums(void **resums, size_t mida, uint32_t n)
{
    // The old block goes first, so its contents are lost even if the new allocation fails.
    if (*resums) AlliberaGlobal(*resums);
    *resums = nullptr;
    if (n == 0) return true;
    // GHND gives movable, zero-filled memory, which has to be locked to obtain a pointer.
    HGLOBAL h = GlobalAlloc(GHND, mida * n);
    void *r = h ? GlobalLock(h) : nullptr;
    if (!r)
    {
        // If only the lock failed, the handle must still be freed.
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    *resums = r;
    return true;
}

bool ObrePoligonsEdicio(const char *cami_pol, std::unique_ptr<FITXER_EDICIO> &f_pol, CAPCALERA_VECTOR *cap,
                        bool refusa_grups)
{
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return false;
    f_pol = std::make_unique<FITXER_EDICIO>(cami_pol, "r+b");
    // The constructor has already reported a failed opening. On a false result f_pol may still
    // hold the open file, until the caller releases it.
    if (!*f_pol || !LlegeixCapcaleraEdicio(*f_pol, "pol", cami_pol, cap)) return false;
    // Refused only when bit 08 is set without bit 01.
    if (refusa_grups && (cap->indicadors & INDICADOR_POL_08) && !(cap->indicadors & INDICADOR_POL_01))
    {
        MostraErrorMissatge(msg_general::Pol_grups_no_topologics);
        return false;
    }
    return true;
}
