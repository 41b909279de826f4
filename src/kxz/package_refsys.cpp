// The reference system (and on the way the extent) of a package built for one map or one layer:
// only the map and the ".rel" files that answer are extracted, each deleted again.
#include "kxz/package_extent.h"

#include "docrel/doc_utilities.h"
#include "general/file_replacement.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "kxz/document_rewrite.h"
#include "kxz/map_view.h"
#include "kxz/relocation.h"
#include "kxz/target_containment.h"
#include "kxz/unpack.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "rel/rel_names.h"
#include "vector/layer_extents.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const size_t MIDA_SISTEMA = 80;
const char SECCIO_SISTEMA[] = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL";
const char CLAU_SISTEMA[] = "HorizontalSystemIdentifier";

bool TeExtensio(const char *nom, const char *extensio)
{
    if (!nom) return false;
    char ext[6];
    DonaExtensio(ext, sizeof ext, nom);
    return KxIgualsSenseCas1252(ext, extensio);
}

bool EsValid(const ENVOLUPANT &e)
{
    return EsValorDefinit(e.MinX) && EsValorDefinit(e.MaxX) && EsValorDefinit(e.MinY) &&
           EsValorDefinit(e.MaxY);
}

void LlegeixVista(ENVOLUPANT *env, const char *mapa)
{
    double v[4];
    LlegeixVistaMapa(mapa, "VISTA_GENERAL", v);
    *env = {v[0], v[1], v[2], v[3]};
}

// The member whose extracted path is the file `nom` names; null when none is. Only members
// whose path lies in the temporary folder count.
ENTRADA_DIRECTORI_KXZ *CercaEntrada(DIRECTORI_KXZ *d, const std::vector<uint8_t> &dins, const char *nom)
{
    for (uint32_t i = 0; nom && *nom && i < d->nEntrades; ++i)
        if (dins[i] && d->Entrada[i].CamiExtret &&
            EsMateixFitxer(d->Entrada[i].CamiExtret, nom, false, nullptr))
            return &d->Entrada[i];
    return nullptr;
}

// A name the package gives, resolved against a folder of the unpacked package; a name that would
// lead outside the temporary folder is made safe under it, as unpacking places such members.
std::string ResolDinsTemporal(const char *nom, const char *carpeta_base, const char *temporal)
{
    if (!nom || EsCadenaEnBlanc(nom) || strlen(nom) >= MIDA_CAMI) return {};
    char cami[MIDA_CAMI];
    strcpy(cami, nom);
    const char *resolt = ResolCamiRelatiu(carpeta_base, cami, true);
    if (resolt && EsCamiDinsCarpetaKXZ(resolt, temporal)) return resolt;
    strcpy(cami, nom);
    FesCamiSegur(cami);
    resolt = ResolCamiRelatiu(temporal, cami, true);
    return resolt && EsCamiDinsCarpetaKXZ(resolt, temporal) ? resolt : std::string();
}

std::string CarpetaDe(const std::string &cami)
{
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, cami.c_str());
    return carpeta;
}

std::string SenseExtensio(const std::string &cami)
{
    char sense[MIDA_CAMI];
    CopiaCamiSenseExtensio(sense, sizeof sense, cami.c_str());
    return sense;
}

// ExtreuIReubicaMembreKXZ below the target `desti` (null: the member's own folder).
int ExtreuIReubica(FILE *paquet, DIRECTORI_KXZ *directori, ENTRADA_DIRECTORI_KXZ *entrada, DESTI_KXZ *desti,
                   void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                   FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                   FUNCIO_INTERACTIVA_KXZ interactiu)
{
    if (!paquet || !directori || !entrada) return 1;
    if (!desti)
        ExtreuMembreKXZ(entrada, paquet, dades_progres, progres, dades_sobreescriu, sobreescriu);
    else if (ExtreuMembreDinsKXZ(entrada, paquet, desti, dades_progres, progres, dades_sobreescriu,
                                 sobreescriu) == EXTRET_KXZ_FORA)
        AvisaMembreForaCarpetaKXZ(entrada->NomDesat);
    TAULA_UBICACIONS taula{};
    if (!ConstrueixUbicacionsKXZ(directori, &taula))
    {
        AlliberaTaulaUbicacions(&taula);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (entrada->Extret)
        RecullFitxersDocument(entrada->CamiExtret, entrada->CamiExtret, entrada->CamiExtret, &taula,
                              directori->Seccions, argument_interactiu, interactiu,
                              ReubicaReferenciaDesempaquetant);
    AlliberaTaulaUbicacions(&taula);
    return 0;
}

// One search: the package, its directory and the one extracted copy alive at any time.
struct CERCA_SISTEMA
{
    FILE *f = nullptr;
    DIRECTORI_KXZ *d = nullptr;
    char temporal[MIDA_CAMI] = {};
    void *dades_progres;
    FUNCIO_PROGRES_KXZ progres;
    void *dades_sobreescriu;
    FUNCIO_SOBREESCRIU_KXZ sobreescriu;
    std::unique_ptr<DESTI_KXZ> desti;       // the temporary folder, the members written below it
    ENTRADA_DIRECTORI_KXZ *copia = nullptr; // the member extracted now, deleted before the next
    std::vector<uint8_t> dins;              // per entry: its path lies in the temporary folder

    // Only a member this search wrote is deleted: a file the overwrite callback kept is not ours.
    void EsborraCopia()
    {
        if (copia && copia->Extret && copia->CamiExtret)
        {
            TreuAtributsFitxer(copia->CamiExtret);
            DescartaFitxerTemporal(copia->CamiExtret);
        }
        if (copia) copia->Extret = 0;
        copia = nullptr;
    }
    // 0 done (extracted or not), 1 out of memory.
    int Extreu(ENTRADA_DIRECTORI_KXZ *e, bool nom_reservat)
    {
        EsborraCopia();
        copia = e;
        e->Extret = 1; // to be written; the extraction puts it back to 0 when it is not
        // A reserved temporary name is our own: nobody is asked to let it be overwritten.
        return ExtreuIReubica(f, d, e, desti.get(), dades_progres, progres,
                              nom_reservat ? nullptr : dades_sobreescriu,
                              nom_reservat ? nullptr : sobreescriu, nullptr, nullptr);
    }
    int Acaba(int resultat)
    {
        EsborraCopia();
        if (f) fclose(f);
        AlliberaDirectoriKXZ(d);
        return resultat;
    }
};

void Oficial(char *sistema)
{
    if (sistema) DonaIdGeodesOficial(sistema, MIDA_SISTEMA, nullptr, 0);
}

bool CalSistema(const char *sistema)
{
    return sistema && !*sistema;
}
} // namespace

int ExtreuIReubicaMembreKXZ(FILE *paquet, DIRECTORI_KXZ *directori, ENTRADA_DIRECTORI_KXZ *entrada,
                            void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                            FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                            FUNCIO_INTERACTIVA_KXZ interactiu)
{
    return ExtreuIReubica(paquet, directori, entrada, nullptr, dades_progres, progres, dades_sobreescriu,
                          sobreescriu, argument_interactiu, interactiu);
}

int DonaSistemaReferenciaPaquet(char *sistema, ENVOLUPANT *env, const char *paquet, void *dades_progres,
                                FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                                FUNCIO_SOBREESCRIU_KXZ sobreescriu)
{
    if (!sistema && !env) return 0;
    if (env) InicialitzaEnvolupantBuit(env);
    if (sistema) *sistema = '\0';
    if (!paquet) return 1;
    CERCA_SISTEMA c;
    c.dades_progres = dades_progres;
    c.progres = progres;
    c.dades_sobreescriu = dades_sobreescriu;
    c.sobreescriu = sobreescriu;
    c.f = ObreFitxer(paquet, "rb");
    if (!c.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, paquet);
        return 1;
    }
    c.d = LlegeixDirectoriKXZ(c.f);
    if (!c.d) return c.Acaba(1);
    DonaDirectoriTemporalConfigurat(c.temporal);
    TreuSeparadorFinal(c.temporal);
    c.desti.reset(new DESTI_KXZ(c.temporal));
    // Every member gets the name unpacking into the temporary folder would give it; a stored
    // name that would land outside is refused there and never extracted.
    if (AssignaCaminsExtrets(c.d, c.temporal, MODE_CAMI_SEGUR_3) != 0) return c.Acaba(1);
    c.dins.resize(c.d->nEntrades);
    for (uint32_t i = 0; i < c.d->nEntrades; ++i)
    {
        c.dins[i] = c.d->Entrada[i].Extret;
        c.d->Entrada[i].Extret = 0;
    }

    ENTRADA_DIRECTORI_KXZ *principal = nullptr;
    for (uint32_t i = 0; i < c.d->nEntrades && !principal; ++i)
        if (c.d->Entrada[i].DocumentPrincipal) principal = &c.d->Entrada[i];
    if (!principal) return c.Acaba(1);

    std::string capa;
    if (TeExtensio(principal->NomDesat, "kxm"))
    {
        char *nom_mapa = CreaNomFitxerTemporal("TMP$", ".kxm");
        if (!nom_mapa) return c.Acaba(1);
        if (principal->CamiExtret != principal->NomDesat) free(principal->CamiExtret);
        principal->CamiExtret = nom_mapa;
        c.dins[principal - c.d->Entrada] = 1;
        // The reserved name is deleted with the copy even when nothing was written into it.
        if (c.Extreu(principal, true) != 0) return c.Acaba(1);
        principal->Extret = 1;
        const char *mapa = principal->CamiExtret;
        if (sistema) LlegeixCadenaINI(SECCIO_SISTEMA, CLAU_SISTEMA, "", sistema, MIDA_SISTEMA, mapa);
        if (env) LlegeixVista(env, mapa);
        if ((!sistema || *sistema) && (!env || EsValid(*env)))
        {
            Oficial(sistema);
            return c.Acaba(0);
        }
        const struct
        {
            const char *seccio, *clau;
        } claus[] = {{"VECTOR_1", "Fitxer"},
                     {"RASTER_1", "Fitxer"},
                     {"RASTER_RGB_1", "FitxerR"},
                     {"CAPA_WMS_1", "CRS"}};
        char nom[MIDA_CAMI] = {};
        bool wms = false;
        for (const auto &k : claus)
        {
            LlegeixCadenaINI(k.seccio, k.clau, "", nom, sizeof nom, mapa);
            if (!EsCadenaEnBlanc(nom))
            {
                wms = strcmp(k.seccio, "CAPA_WMS_1") == 0;
                break;
            }
            nom[0] = '\0';
        }
        c.EsborraCopia();
        if (!*nom) return c.Acaba(1);
        // A web layer has no files: its "CRS" is its reference system.
        if (wms)
        {
            if (CalSistema(sistema)) CopiaCadenaLimitada(sistema, nom, MIDA_SISTEMA);
            Oficial(sistema);
            return c.Acaba(0);
        }
        capa = ResolDinsTemporal(nom, c.temporal, c.temporal);
        if (capa.empty()) return c.Acaba(1);
    }
    else
        capa = principal->CamiExtret ? principal->CamiExtret : "";

    const char *sufix = nullptr;
    std::string rel = DonaNomFitxerRel(capa.c_str(), &sufix, false);
    if (EsCadenaEnBlanc(rel.c_str())) return c.Acaba(0);
    const std::string sufix_capa = sufix ? sufix : "";
    ENTRADA_DIRECTORI_KXZ *e = CercaEntrada(c.d, c.dins, rel.c_str());
    if (!e) return c.Acaba(1);
    if (c.Extreu(e, false) != 0) return c.Acaba(1);
    int resultat = 0;

    if (KxIgualsSenseCas1252(sufix_capa, "V.rel") || KxIgualsSenseCas1252(sufix_capa, ".doc"))
    {
        if (CalSistema(sistema)) LlegeixClauDoc(rel.c_str(), "", "ref. system", sistema, MIDA_SISTEMA, "", 1);
        Oficial(sistema);
        return c.Acaba(resultat);
    }
    const char inicial = sufix_capa.empty() ? '\0' : sufix_capa[0];
    if (inicial == 'I' || inicial == 'i')
    {
        // The raster's own ".rel" holds its system whether or not a section names the layer.
        if (env && !EsValid(*env) && LlegeixEnvolupantRaster(env, capa.c_str()) != 0) resultat = 1;
        if (CalSistema(sistema))
            LlegeixCadenaINI(SECCIO_SISTEMA, CLAU_SISTEMA, "", sistema, MIDA_SISTEMA, rel.c_str());
    }
    else
    {
        if (env && !EsValid(*env) && LlegeixEnvolupantVector(env, capa.c_str()) != 0) resultat = 1;
        std::string arcs;
        if ((inicial == 'P' || inicial == 'p') && CalSistema(sistema))
        {
            char font[MIDA_CAMI];
            LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", "ArcSource", "", font, sizeof font, rel.c_str());
            const std::string resolt = ResolDinsTemporal(font, CarpetaDe(rel).c_str(), c.temporal);
            if (resolt.empty()) return c.Acaba(1);
            arcs = SenseExtensio(resolt) + "A.rel";
        }
        else if (inicial == 'N' || inicial == 'n')
            arcs = SenseExtensio(capa) + "A.rel";
        if (!arcs.empty())
        {
            c.EsborraCopia();
            rel = arcs;
            e = CercaEntrada(c.d, c.dins, rel.c_str());
            if (!e) return c.Acaba(1);
            if (c.Extreu(e, false) != 0) return c.Acaba(1);
        }
        if (CalSistema(sistema))
            LlegeixCadenaINI(SECCIO_SISTEMA, CLAU_SISTEMA, "", sistema, MIDA_SISTEMA, rel.c_str());
    }

    // The parent metadata, when the ".rel" names one that the package holds.
    if (CalSistema(sistema))
    {
        char pare[MIDA_CAMI];
        char clau[32];
        snprintf(clau, sizeof clau, "%s%u", "parentIdentifierFile", 1u);
        LlegeixCadenaINI("METADADES", clau, "", pare, sizeof pare, rel.c_str());
        const std::string cami_pare = ResolDinsTemporal(pare, CarpetaDe(rel).c_str(), c.temporal);
        if (!cami_pare.empty())
        {
            ENTRADA_DIRECTORI_KXZ *ep = CercaEntrada(c.d, c.dins, cami_pare.c_str());
            for (uint32_t i = 0; !ep && i < c.d->nEntrades; ++i)
                if (c.dins[i] && c.d->Entrada[i].NomDesat &&
                    KxIgualsSenseCas1252(c.d->Entrada[i].NomDesat, pare))
                    ep = &c.d->Entrada[i];
            if (ep)
            {
                if (c.Extreu(ep, false) != 0 || !ep->Extret)
                    resultat = 1;
                else
                    LlegeixCadenaINI(SECCIO_SISTEMA, CLAU_SISTEMA, "", sistema, MIDA_SISTEMA, ep->CamiExtret);
            }
        }
    }
    Oficial(sistema);
    return c.Acaba(resultat);
}
