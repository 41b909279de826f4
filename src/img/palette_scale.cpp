#include "img/palette_scale.h"

#include "general/file_operations.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/vector_sizing.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/map_keys.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_names.h"
#include "rel/rel_creation_parameters.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char SECCIO_COLOR[] = "COLOR_TEXT";
const char SECCIO_LLEGENDA[] = "VISU_LLEGENDA";
const char CLAU_PALETA[] = "Color_Paleta";
const char VALOR_AUTOMATIC[] = "<Automatic>";
const char SECCIO_AGREGACIO[] = "IDENTIFICATION";
const char SUBSECCIO_AGREGACIO[] = "AGGREGATION_INFO";
const char CLAU_TIPUS_ASSOCIACIO[] = "associationType";
const char CLAU_ES_SERIE[] = "EsRelDeSerie";
const char CLAU_FITXER_SERIE[] = "aggregateDatasetIdentifierFile";
const char ASSOCIACIO_SERIE[] = "003";
// The aggregation sections of a file are numbered from 1 without gaps; a file with more than
// this is not a layer's ".rel".
const int MAX_SECCIONS_AGREGACIO = 100000;

// Codes of the floating-point types, whose values never index colours.
bool EsTipusReal(int codi)
{
    return codi == -4 || codi == 4 || codi == 42 || codi == 43 || codi == 44;
}

// The ".rel" of a name: a name with the extension "rel" is taken as it is (compared exactly or
// without regard to case), any other is a data file. Empty when none can be given.
std::string NomREL(const char *nom, bool sense_cas)
{
    if (!nom) return "";
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, nom);
    if (sense_cas ? KxIgualsSenseCas1252(extensio, "rel") : strcmp(extensio, "rel") == 0) return nom;
    const char *rel = DonaNomFitxerRel(nom, nullptr, true);
    return rel ? rel : "";
}

std::string SeccioAgregacio(int k)
{
    char seccio[128];
    snprintf(seccio, sizeof seccio, "%s:%s%d", SECCIO_AGREGACIO, SUBSECCIO_AGREGACIO, k);
    return seccio;
}

bool EsEnllacSerie(const std::string &seccio, const char *fitxer)
{
    char tipus[32], es_serie[32];
    LlegeixCadenaINI(seccio.c_str(), CLAU_TIPUS_ASSOCIACIO, "", tipus, sizeof tipus, fitxer);
    LlegeixCadenaINI(seccio.c_str(), CLAU_ES_SERIE, "", es_serie, sizeof es_serie, fitxer);
    return strcmp(tipus, ASSOCIACIO_SERIE) == 0 && strcmp(es_serie, "1") == 0;
}

// The number of the donor's series link, 0 when none.
int CercaEnllacSerie(const char *fitxer)
{
    for (int k = 1; k <= MAX_SECCIONS_AGREGACIO; k++)
    {
        const std::string seccio = SeccioAgregacio(k);
        if (!ExisteixSeccioINI(seccio.c_str(), fitxer)) return 0;
        if (EsEnllacSerie(seccio, fitxer)) return k;
    }
    return 0;
}

// The "name=value" entries of a section, in order; false when memory ran out (message 264).
bool LlegeixEntradesSeccio(const char *seccio, const std::string &fitxer,
                           std::vector<std::pair<std::string, std::string>> *entrades)
{
    entrades->clear();
    char prova[2];
    size_t necessari = 0;
    LlegeixSeccioINI(seccio, prova, sizeof prova, fitxer.c_str(), &necessari);
    if (necessari < 2) return true;
    std::vector<char> text;
    if (!DimensionaVector(text, necessari)) return false;
    LlegeixSeccioINI(seccio, text.data(), text.size(), fitxer.c_str(), nullptr);
    for (const char *e = text.data(); *e; e += strlen(e) + 1)
    {
        const char *igual = strchr(e, '=');
        if (!igual) continue;
        entrades->emplace_back(std::string(e, igual), std::string(igual + 1));
    }
    return true;
}

// The donor's section joins the destination's, and the file references that came from the donor
// are made valid from the destination's folder. Keys the destination had and the donor lacks were
// already valid there (a series copied after its layer) and keep their values.
bool CopiaSeccioSimbolitzacio(const char *seccio, const std::string &desti, const std::string &donant,
                              bool mou)
{
    std::vector<std::pair<std::string, std::string>> de_desti, de_donant;
    if (!LlegeixEntradesSeccio(seccio, desti, &de_desti) ||
        !LlegeixEntradesSeccio(seccio, donant, &de_donant))
        return false;
    CopiaSeccioINI(seccio, desti.c_str(), donant.c_str(), mou);
    ReubicaFitxersSimbolitzacio(seccio, desti.c_str(), donant.c_str());
    for (const auto &e : de_desti)
    {
        bool del_donant = false;
        for (const auto &d : de_donant)
            if (KxIgualsSenseCas1252(d.first, e.first)) del_donant = true;
        if (!del_donant) EscriuCadenaINI(seccio, e.first.c_str(), e.second.c_str(), desti.c_str());
    }
    return true;
}

// One step of the symbolisation copy; `seguits` holds the destination and the donors already
// followed, so that a series that leads back to one of them ends the chain.
int CopiaSimbolitzacio(const std::string &desti, const std::string &donant, bool mou, bool serie,
                       std::vector<std::string> *seguits)
{
    seguits->push_back(donant);
    if (!CopiaSeccioSimbolitzacio(SECCIO_COLOR, desti, donant, mou) ||
        !CopiaSeccioSimbolitzacio(SECCIO_LLEGENDA, desti, donant, mou))
        return 1;

    const int k = CercaEnllacSerie(donant.c_str());
    if (k > 0)
    {
        const std::string seccio = SeccioAgregacio(k);
        EscriuCadenaINI(seccio.c_str(), CLAU_TIPUS_ASSOCIACIO, ASSOCIACIO_SERIE, desti.c_str());
        EscriuCadenaINI(seccio.c_str(), CLAU_ES_SERIE, "1", desti.c_str());
        char fitxer_serie[MIDA_CAMI];
        LlegeixCadenaINI(seccio.c_str(), CLAU_FITXER_SERIE, "", fitxer_serie, sizeof fitxer_serie,
                         donant.c_str());
        if (!serie)
        {
            TreuBlancsExtrems(fitxer_serie);
            char carpeta[MIDA_CAMI];
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, donant.c_str());
            ResolCamiRelatiu(carpeta, fitxer_serie, true);
            // What this step copied reaches the disk before the series is followed.
            if (DesaEscripturesIOblidaFitxerINI(desti.c_str()) != 0) return 1;
            if (fitxer_serie[0] != '\0')
            {
                for (const std::string &s : *seguits)
                    if (EsMateixFitxer(s.c_str(), fitxer_serie, false, nullptr) == 1)
                    {
                        MostraErrorMissatge(msg_general::Serie_torna_a_s_des_de_s, donant.c_str(),
                                            fitxer_serie);
                        return 0;
                    }
                if (seguits->size() > MAX_NIVELLS_SERIE_SIMBOLITZACIO)
                {
                    MostraErrorMissatge(msg_general::Serie_torna_a_s_des_de_s, donant.c_str(), fitxer_serie);
                    return 0;
                }
                if (CopiaSimbolitzacio(desti, NomREL(fitxer_serie, true), false, false, seguits)) return 1;
            }
        }
        else
        {
            // The link was written into section k just above: the search ends there at the latest.
            int k_desti = 1;
            while (k_desti < k && !EsEnllacSerie(SeccioAgregacio(k_desti), desti.c_str()))
                k_desti++;
            const std::string seccio_desti = SeccioAgregacio(k_desti);
            EscriuCadenaINI(seccio_desti.c_str(), CLAU_FITXER_SERIE, fitxer_serie, desti.c_str());
            ReubicaClauFitxer(seccio_desti.c_str(), "", CLAU_FITXER_SERIE, false, desti.c_str(),
                              donant.c_str());
        }
    }
    return 0;
}
// The band sections ("COLOR_TEXT:<band>", "VISU_LLEGENDA:<band>") of a raster donor, for the
// bands its metadata record names. A donor that cannot be read or is not a raster copies nothing.
int CopiaSeccionsBandes(const std::string &desti, const std::string &donant, bool mou)
{
    METADADES_CAPA *md = nullptr;
    const uint32_t mascara = LlegeixMetaDades(donant.c_str(), &md, nullptr, 0);
    int resultat = 0;
    if (md && !(mascara & MD_LLEGIDA_NO_USABLE) && md->TaulaBD.tipus == TAULA_BD_BANDES && md->TaulaBD.taula)
    {
        const CONJUNT_BANDES *conjunt = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
        for (uint32_t i = 0; i < conjunt->n_bandes && conjunt->bandes && resultat == 0; i++)
        {
            const char *nom = conjunt->bandes[i].NomCamp;
            if (!nom) continue;
            for (const char *seccio : {SECCIO_COLOR, SECCIO_LLEGENDA})
            {
                const std::string seccio_banda = std::string(seccio) + ":" + nom;
                if (!CopiaSeccioSimbolitzacio(seccio_banda.c_str(), desti, donant, mou))
                {
                    resultat = 1;
                    break;
                }
            }
        }
    }
    if (md) AlliberaMetaDades(md);
    return resultat;
}
} // namespace

int CalculaEscalaPaletaBanda(double *escala, double *desplacament, const METADADES_CAPA *md, uint32_t i_banda,
                             uint32_t n_colors)
{
    *escala = 1.0;
    *desplacament = 0.0;
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return 0;
    const CONJUNT_BANDES *conjunt = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i_banda >= conjunt->n_bandes || !conjunt->bandes) return 0;
    const BANDA_RASTER &banda = conjunt->bandes[i_banda];
    const int codi = banda.TipusCompressio ? banda.TipusCompressio->codi : CODI_TIPUS_RASTER_BYTE;
    const double m = banda.estadistiques.minim, M = banda.estadistiques.maxim;
    double r;
    if (m > M)
        r = 1.0;
    else
        r = EsTipusReal(codi) ? M - m : M + 1.0 - m;
    const double e = 1.1920928955078125e-07;
    // A NODATA value outside the range takes one more colour.
    if (banda.TeNODATA && (banda.ValorNODATA < m - m * e || banda.ValorNODATA > M + M * e)) r += 1.0;
    const double c = n_colors;
    if (c >= r && c >= M && m >= 0 && !EsTipusReal(codi)) return 0;
    *escala = c / r;
    *desplacament = -m * c / r;
    return 1;
}

int CopiaPaletaREL(const char *desti, const char *font)
{
    if (DonaVersioEnCrearREL() == 1) return 0;
    const std::string rel_desti = NomREL(desti, false);
    const std::string rel_font = NomREL(font, false);
    if (rel_desti.empty() || rel_font.empty()) return 1;
    const VERSIO_REL versio = {4, 10, 0};
    int resultat = 0;
    if (!EscriuVersSubVersVariant(rel_desti.c_str(), SECCIO_COLOR, "Simb_", &versio))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel_desti.c_str());
        resultat = 1;
    }
    if (ExisteixClauINI(SECCIO_COLOR, CLAU_PALETA, rel_font.c_str()))
    {
        char paleta[MIDA_CAMI];
        LlegeixCadenaINI(SECCIO_COLOR, CLAU_PALETA, "", paleta, sizeof paleta, rel_font.c_str());
        if (!EsCadenaEnBlanc(paleta) && strcmp(paleta, VALOR_AUTOMATIC) != 0)
        {
            TreuBlancsExtrems(paleta);
            char carpeta[MIDA_CAMI];
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel_font.c_str());
            ResolCamiRelatiu(carpeta, paleta, true);
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel_desti.c_str());
            FesCamiRelatiu(carpeta, paleta);
        }
        if (!EscriuCadenaINI(SECCIO_COLOR, CLAU_PALETA, paleta, rel_desti.c_str()))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel_desti.c_str());
            resultat = 1;
        }
    }
    if (DesaEscripturesIOblidaFitxerINI(rel_desti.c_str()) != 0) resultat = 1;
    return resultat;
}

int CopiaSimbolitzacioREL(const char *desti, const char *donant, uint8_t mou, uint8_t serie,
                          uint8_t per_banda)
{
    const std::string rel_desti = NomREL(desti, true);
    const std::string rel_donant = NomREL(donant, true);
    if (rel_desti.empty() || rel_donant.empty()) return 1;
    // A layer's symbolisation is already its own; moving it onto itself would only delete it.
    if (EsMateixFitxer(rel_desti.c_str(), rel_donant.c_str(), false, nullptr) == 1) return 0;
    std::vector<std::string> seguits = {rel_desti};
    int resultat = CopiaSimbolitzacio(rel_desti, rel_donant, mou != 0, serie != 0, &seguits);
    if (per_banda && resultat == 0) resultat = CopiaSeccionsBandes(rel_desti, rel_donant, mou != 0);
    const bool desat = DesaEscripturesIOblidaFitxerINI(rel_desti.c_str()) == 0;
    if (mou)
    {
        // A donor that gave its sections away is written out as well, once the destination
        // holds them all; otherwise it keeps them.
        if (desat && resultat == 0)
            resultat = DesaEscripturesIOblidaFitxerINI(rel_donant.c_str()) == 0 ? 0 : 1;
        else
            OblidaFitxerINI(rel_donant.c_str());
    }
    return desat ? resultat : 1;
}
