// The overview and identification steps of the metadata reader: the objects letter and format
// kind, the technical keys of [OVERVIEW:ASPECTES_TECNICS] (alternative location, raster size and
// scan resolution, cycled polygon files, arc source, technical comments), and the identification
// (identifier, documentary database, code, titles) followed by the aggregations, the lineage,
// the second level and the band summary.
#include "docrel/documentary_database.h"
#include "docrel/identification_rel.h"
#include "docrel/lineage_rel.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "img/image_adapters.h"
#include "img/dib_layout.h"
#include "img/raster_data_files.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/rel_names.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "rel/metadata_aggregations.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_steps.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/technical_comments.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char SECCIO_OVERVIEW[] = "OVERVIEW";
const char SECCIO_METADADES[] = "METADADES";
const char SECCIO_IDENTIFICACIO[] = "IDENTIFICATION";
// A title equal to this marker is not a title: LlegeixIdentificacioMD hands such a slot to
// ResolTitolBDDocumental, which asks the documentary database for the text.
const char TITOL_BD_DOCUMENTAL[] = "#BD_DOCUMENTAL#";

// Returns one key of the ".rel" by value, with "" as the default for an absent key. Callers rely
// on that: they test for an empty or blank text, or take character [0], which is '\0' for an empty
// string.
std::string Clau(const char *seccio, const char *clau, const char *rel, size_t mida)
{
    // Zero-filled, so that b.data() can be read as a terminated string even if nothing is written
    // to it.
    std::vector<char> b(mida, '\0');
    LlegeixCadenaINI(seccio, clau, "", b.data(), b.size(), rel);
    return b.data();
}

// The objects letter of a ".rel" suffix letter: images give 'I', the others stay.
uint8_t LletraObjectesDeSufix(char sufix)
{
    // The test for zero has to come first, because strchr also finds the terminating '\0' and a
    // missing suffix would otherwise become 'I'. So 'J' gives 'I', 'P' stays 'P' and 0 stays 0.
    if (sufix && strchr("JG2CSBWF", sufix)) return 'I';
    return static_cast<uint8_t>(sufix);
}

// A whole value, or null when the key is absent. False when memory ran out (message shown).
bool LlegeixTextOpcional(const char *clau, const char *rel, char **desti)
{
    // The value arrives either in this buffer or, when heap comes back set, in allocated memory
    // that this function must release.
    char b[512];
    char *heap = nullptr;
    // The default is a marker rather than "", which keeps an absent key apart from an empty one:
    // an absent key leaves *desti as it was, while a key with no text gives an allocated empty
    // string.
    GPPS_QL(SECCIO_ASPECTES_TECNICS, clau, VALOR_CLAU_ABSENT_INI, b, sizeof b, rel, &heap);
    const char *valor = heap ? heap : b;
    bool fet = true;
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) != 0)
    {
        size_t l = strlen(valor);
        *desti = static_cast<char *>(malloc(l + 1));
        // On success the caller owns the copy, terminator included.
        if (*desti)
            memcpy(*desti, valor, l + 1);
        else
        {
            MostraErrorMissatge(msg_general::No_mem);
            fet = false;
        }
    }
    // Heap is still null when the value fitted in the stack buffer, and free accepts null.
    free(heap);
    return fet;
}

// The value that most slots share, the earliest of those tied.
int32_t MesFrequent(const std::vector<uint32_t> &v)
{
    // Slots with the values 1000, 500, 500 give 500. The value is copied out of the pointer before
    // returning, and a null answer becomes 0.
    const uint32_t *m = DonaEnterMesFrequent(v.data(), sizeof(uint32_t), static_cast<uint32_t>(v.size()));
    return m ? static_cast<int32_t>(*m) : 0;
}

// Columns or rows from the keys: "%ld" of at most 11 characters, at least 1.
void LlegeixMidaDeClau(LECTURA_MD *l, const char *clau, int32_t *valor)
{
    char b[12];
    LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, clau, "", b, sizeof b, l->rel);
    long v = 0;
    bool llegit = sscanf(b, "%ld", &v) == 1;
    // A number below 1 is stored as well as reported, so *valor may hold 0 or a negative after a
    // reading marked as not usable. A text that does not start with a number leaves *valor
    // untouched.
    if (llegit) *valor = static_cast<int32_t>(v);
    if (!llegit || v < 1)
    {
        MostraErrorValorClau(b, clau, SECCIO_ASPECTES_TECNICS, l->rel);
        l->mascara |= MD_LLEGIDA_NO_USABLE;
    }
}

// Reads the horizontal and vertical scan resolutions through one lambda. A negative value is
// reported, replaced by 0 and marked as a warning, so unlike a wrong column or row count it does
// not make the reading unusable.
void LlegeixResolucioEscanneig(LECTURA_MD *l)
{
    ASPECTES_TECNICS_MD &a = l->md->DescripcioGeneral.AspectesTecnics;
    auto una = [&](const char *clau, double defecte, double *valor)
    {
        *valor = LlegeixDoubleINI(l->rel, SECCIO_ASPECTES_TECNICS, clau, defecte, 15);
        if (*valor < 0)
        {
            char text[64];
            // "%f" writes six decimals, as in "-2.500000", so the trailing zeros are taken off
            // before the value is shown.
            snprintf(text, sizeof text, "%f", *valor);
            TreuZerosFinalsNombre(text);
            MostraErrorValorClau(text, clau, SECCIO_ASPECTES_TECNICS, l->rel);
            *valor = 0;
            l->mascara |= MD_LLEGIDA_AVIS;
        }
    };
    una("ResolucioEscanneig_DPI", 0, &a.ResolucioEscanneig_DPI);
    // The horizontal value is the default of the vertical one, so the order of these two calls
    // matters. With 300 in the first key and no second key both become 300; if the first was
    // negative, it has already been set to 0 and the second defaults to 0.
    una("ResolucioEscanneig_Y_DPI", a.ResolucioEscanneig_DPI, &a.ResolucioEscanneig_Y_DPI);
}

// The quality the image was compressed with: 0 when the key is absent; a text that is not a
// quality from 0 to 100 is shown and taken as 0.
void LlegeixQualitatJPEG(LECTURA_MD *l)
{
    char b[16];
    LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, "QualitatJPEG", "0", b, sizeof b, l->rel);
    unsigned short q = 0;
    char resta = 0;
    // The extra "%c" catches anything that follows the number: "75" converts one item and is
    // accepted, while "75%" converts two and is refused. Trailing blanks are skipped by the space
    // in the format. A blank value passes without a message and leaves q at 0.
    if (!EsCadenaEnBlanc(b) && (sscanf(b, "%hu %c", &q, &resta) != 1 || q > 100))
    {
        MostraErrorValorClau(b, "QualitatJPEG", SECCIO_ASPECTES_TECNICS, l->rel);
        q = 0;
        l->mascara |= MD_LLEGIDA_AVIS;
    }
    l->md->DescripcioGeneral.AspectesTecnics.QualitatJPEG = static_cast<int16_t>(q);
}

// Compares the extension, ignoring case, with a list that must end in a null pointer, since that
// is what stops the loop. A name whose extension cannot be obtained belongs to no family.
bool DeFamilia(const char *fitxer, const char *const *extensions)
{
    char ext[8];
    if (!DonaExtensio(ext, sizeof ext, fitxer)) return false;
    for (; *extensions; extensions++)
        if (KxIgualsSenseCas1252(ext, *extensions)) return true;
    return false;
}

// Together these two lists decide how LlegeixMidaRaster finds the size: files that all belong to
// one or the other are measured, and a single file outside both sends it to the keys of the
// ".rel".
const char *const FAMILIA_IMATGE[] = {"jpg", "jpeg", "png", "gif", "bmp", "tiff", "tif", nullptr};
const char *const FAMILIA_ONDETA[] = {"jp2", "j2c", "jpc", "sid", "ecw", nullptr};

// Columns, rows and scan resolution of a raster. False: out of memory, the reading ends.
bool LlegeixMidaRaster(LECTURA_MD *l)
{
    ASPECTES_TECNICS_MD &a = l->md->DescripcioGeneral.AspectesTecnics;
    // A raster column of an SDE layer: the size most of its bands have.
    const CAPA_BD_MD *bd = l->md->CapaBD;
    // The type tag is checked before the cast because capa is an untyped pointer whose real type
    // depends on it. For any other layer sde stays null, and the band branch runs only when the
    // count is above 0.
    const CAPA_SDE *sde =
        l->es_sde && bd && bd->tipus == CAPA_BD_MD_SDE ? static_cast<const CAPA_SDE *>(bd->capa) : nullptr;
    if (const int32_t n_bandes = DonaNBandesColumnaSDE(sde); n_bandes > 0)
    {
        std::vector<uint32_t> columnes, files;
        BANDA_COLUMNA_SDE b{};
        // A band whose description cannot be obtained adds nothing to the lists, so it has no say
        // in the most frequent size.
        for (int32_t i = 0; i < n_bandes; i++)
            if (DonaBandaColumnaSDE(sde, i, &b) == 0)
            {
                columnes.push_back(static_cast<uint32_t>(b.Columnes));
                files.push_back(static_cast<uint32_t>(b.Files));
            }
        a.columns = MesFrequent(columnes);
        a.rows = MesFrequent(files);
        LlegeixResolucioEscanneig(l);
        return true;
    }
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    // Result 2 is the only one that ends the whole reading. Any other result goes on with the
    // names counted in n, and with none of them the size comes from the keys.
    if (DonaFitxersDadesREL(&fitxers, &n, l->rel) == 2)
    {
        l->mascara |= MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;
        return false;
    }
    // Starting from n > 0 keeps an empty list from counting as a list of measurable images, so
    // fitxers[0] is not touched when there is no file.
    bool totes_familia = n > 0, alguna_ondeta = false;
    for (uint32_t i = 0; i < n; i++)
    {
        bool ondeta = DeFamilia(fitxers[i], FAMILIA_ONDETA);
        alguna_ondeta = alguna_ondeta || ondeta;
        if (!ondeta && !DeFamilia(fitxers[i], FAMILIA_IMATGE)) totes_familia = false;
    }

    // One foreign file is enough to get here: "a.jpg" with "b.img" reads the columns and rows keys
    // instead of measuring "a.jpg".
    if (!totes_familia)
    {
        LlegeixMidaDeClau(l, "columns", &a.columns);
        LlegeixMidaDeClau(l, "rows", &a.rows);
        LlegeixResolucioEscanneig(l);
    }
    else
    {
        // The first file is measured by its reader (the bitmap reader, or the adapter of its
        // kind); the following ones share a slot when they repeat the name before them and are
        // otherwise left at 0.
        std::vector<uint32_t> columnes(n, 0), files(n, 0);
        uint32_t c = 0, f = 0;
        int mesura;
        // The bitmap reader serves suffix 'B' unless a wavelet file is in the list. Both readers
        // are given the scan resolution fields, which is why this branch does not call
        // LlegeixResolucioEscanneig.
        if (!alguna_ondeta && l->sufix == 'B')
            mesura = DonaMidaImatgeBMP(fitxers[0], &c, &f, &a.ResolucioEscanneig_DPI, &a.ResolucioEscanneig_Y_DPI);
        else
            mesura = DonaMidaImatgeAdaptador(fitxers[0], &c, &f, nullptr, &a.ResolucioEscanneig_DPI,
                                             &a.ResolucioEscanneig_Y_DPI);
        if (mesura == ADAPTADOR_IMATGE_ABSENT)
        {
            // A program built without the image adapters cannot measure these files.
            MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), fitxers[0]);
            // The reading is marked as not usable but true is returned, because false is kept for
            // running out of memory and would stop the steps that follow.
            l->mascara |= MD_LLEGIDA_NO_USABLE;
            free(fitxers);
            return true;
        }
        if (mesura == 0)
        {
            columnes[0] = c;
            files[0] = f;
        }
        // Each name is compared with the one just before it, so a size travels along a run of
        // equal names. With files a, a, b and a width of 800 for a, the columns are 800, 800, 0
        // and the result is 800.
        for (uint32_t i = 1; i < n; i++)
            if (KxIgualsSenseCas1252(fitxers[i], fitxers[i - 1]))
            {
                columnes[i] = columnes[i - 1];
                files[i] = files[i - 1];
            }
        a.columns = MesFrequent(columnes);
        a.rows = MesFrequent(files);
    }
    free(fitxers);
    return true;
}

// Builds the list of cycled polygon files from the keys Ciclat1 to Ciclat<n>, turning each value
// into a path with its extension. The record owns the array, and nCiclat must match it: whenever
// Ciclat ends up null, the count is 0.
void LlegeixCiclats(LECTURA_MD *l)
{
    ASPECTES_TECNICS_MD &a = l->md->DescripcioGeneral.AspectesTecnics;
    // The former list is released and the count cleared before anything can fail, so the early
    // returns below leave an empty list and not a stale one.
    free(a.Ciclat);
    a.Ciclat = nullptr;
    a.nCiclat = 0;
    int n = ComptaClausNumeradesINI(SECCIO_ASPECTES_TECNICS, "Ciclat", l->rel, 0);
    if (n <= 0) return;
    a.Ciclat = static_cast<char(*)[MIDA_CAMI]>(calloc(static_cast<size_t>(n), MIDA_CAMI));
    if (!a.Ciclat)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return;
    }
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, l->rel);
    uint32_t llegits = 0;
    for (int i = 1; i <= n; i++)
    {
        char clau[32];
        // Keys are numbered from 1, but the message below receives i - 1, so an empty Ciclat3 is
        // reported with the number 2.
        snprintf(clau, sizeof clau, "%s%d", "Ciclat", i);
        char valor[MIDA_CAMI];
        LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, clau, "", valor, sizeof valor, l->rel);
        // An empty value ends the list and the keys after it are not read. If five are counted and
        // Ciclat3 is empty, two paths are kept.
        if (!valor[0])
        {
            MostraErrorFormat("%s (%s)",
                              FormataMissatge(msg_general::No_puc_llegir_clau_Ciclat_hd, static_cast<short>(i - 1))
                                  .c_str(),
                              l->rel);
            break;
        }
        // A relative value is resolved from the folder of the ".rel". When either conversion
        // fails, the best text obtained so far is used, down to the value as written.
        const char *resolt = ResolCamiRelatiu(carpeta, valor, true);
        char absolut[MIDA_CAMI];
        if (!DonaCamiAbsolut(absolut, resolt ? resolt : valor))
            CopiaCadenaLimitada(absolut, resolt ? resolt : valor, sizeof absolut);
        AfegeixExtensioSiCal(absolut, "pol");
        CopiaCadenaLimitada(a.Ciclat[llegits++], absolut, MIDA_CAMI);
    }
    a.nCiclat = llegits;
    // The array was sized for n paths; after an early stop it is cut down to those actually read.
    if (llegits < static_cast<uint32_t>(n))
    {
        // Zero is handled apart because realloc with size 0 has no portable result.
        if (llegits == 0)
        {
            free(a.Ciclat);
            a.Ciclat = nullptr;
            return;
        }
        // The result goes to a separate pointer so that the old block can still be freed if
        // realloc fails. In that case the whole list is dropped, even though its paths had been
        // read.
        void *menor = realloc(a.Ciclat, llegits * static_cast<size_t>(MIDA_CAMI));
        if (!menor)
        {
            MostraErrorMissatge(msg_general::No_mem);
            free(a.Ciclat);
            a.Ciclat = nullptr;
            a.nCiclat = 0;
            return;
        }
        a.Ciclat = static_cast<char(*)[MIDA_CAMI]>(menor);
    }
}

// Finds the arc file a polygon layer comes from. The key is required: a blank value or a file that
// cannot be accessed marks the reading as not usable.
void LlegeixArcSource(LECTURA_MD *l)
{
    ASPECTES_TECNICS_MD &a = l->md->DescripcioGeneral.AspectesTecnics;
    char valor[MIDA_CAMI];
    LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, "ArcSource", "", valor, sizeof valor, l->rel);
    // Cleared at the start and set again only at the last line, so both early returns leave it
    // false.
    l->arc_source_usable = false;
    if (EsCadenaEnBlanc(valor))
    {
        MostraErrorValorClau("", "ArcSource", SECCIO_ASPECTES_TECNICS, l->rel);
        l->mascara |= MD_LLEGIDA_NO_USABLE;
        return;
    }
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, l->rel);
    const char *resolt = ResolCamiRelatiu(carpeta, valor, true);
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, resolt ? resolt : valor))
        CopiaCadenaLimitada(absolut, resolt ? resolt : valor, sizeof absolut);
    AfegeixExtensioSiCal(absolut, "arc");
    // The path is stored before the access check, so the record keeps the name even when the file
    // is not there.
    CopiaCadenaLimitada(a.ArcSource, absolut, sizeof a.ArcSource);
    if (ComprovaAccesFitxer(absolut, 0) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, absolut);
        l->mascara |= MD_LLEGIDA_NO_USABLE;
        return;
    }
    l->arc_source_usable = true;
}

// A "#BD_DOCUMENTAL#" title: the documentary database fills slot 0.
void ResolTitolBDDocumental(LECTURA_MD *l, int slot)
{
    IDENTIFICACIO_MD &id = l->md->Identificacio;
    // Slot 0 needs no juggling, since it is where the database writes. If the request fails, the
    // marker text stays as the title.
    if (slot == 0)
    {
        if (LlegeixDocumentBDDocumental(DOC_BD_TITOL, l->md, 0, 1) == 0) id.DocumentalDatasetTitle = 1;
        return;
    }
    // For another slot the marker is only resolved under this flag; without it the slot keeps the
    // marker.
    if (!(l->flags & LLEGEIX_MD_SUFIX_PRIMER)) return;
    char primer[MIDA_TEXT_MD];
    CopiaCadenaLimitada(primer, id.DatasetTitle[0], sizeof primer);
    // The first title moves to the slot that held the marker, freeing slot 0 for the database.
    // Titles "Mapa" and "#BD_DOCUMENTAL#" end as the database title in slot 0 and "Mapa" in the
    // other.
    CopiaCadenaLimitada(id.DatasetTitle[slot], primer, MIDA_TEXT_MD);
    id.DatasetTitle[0][0] = '\0';
    if (LlegeixDocumentBDDocumental(DOC_BD_TITOL, l->md, 0, 1) == 0)
    {
        id.DocumentalDatasetTitle = 1;
        return;
    }
    // The database gave no title, so both slots go back to what they held before the swap.
    CopiaCadenaLimitada(id.DatasetTitle[0], primer, MIDA_TEXT_MD);
    CopiaCadenaLimitada(id.DatasetTitle[slot], TITOL_BD_DOCUMENTAL, MIDA_TEXT_MD);
}
} // namespace

// Settles the objects letter. It has to run before LlegeixAspectesTecnicsMD and
// LlegeixIdentificacioMD, which choose their work by that letter.
void LlegeixObjectesMD(LECTURA_MD *l)
{
    METADADES_CAPA *md = l->md;
    uint8_t &objects = md->DescripcioGeneral.objects;
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA)
    {
        if (!l->es_taula)
        {
            objects = 0;
            // For a layer in files the suffix letter is enough. Suffix 'V' and database layers do
            // not tell the kind, so these read it from the key.
            if (l->sufix != 'V' && !l->es_sde && !l->es_sdo)
                objects = LletraObjectesDeSufix(l->sufix);
            else
            {
                // An absent key gives an empty string, whose first character is '\0', and that
                // zero is what lets the two database fallbacks below try.
                objects = static_cast<uint8_t>(Clau(SECCIO_OVERVIEW, "objects", l->rel, 8)[0]);
                // An Oracle Spatial layer without the key: the letter of what it converts to.
                const OPERACIONS_CAPA_SDO &sdo = DonaOperacionsCapaSDO();
                // The operation is a function pointer that may be null, so it is tested along with
                // the layer, its type tag and its handle before the call. The tag also guards the
                // cast of capa.
                if (!objects && l->es_sdo && md->CapaBD && md->CapaBD->tipus == CAPA_BD_MD_SDO &&
                    md->CapaBD->capa && sdo.DonaExtensioCapaSDO)
                    objects = static_cast<uint8_t>(
                        DonaSufixRelDeExtensio(sdo.DonaExtensioCapaSDO(static_cast<CAPA_SDO *>(md->CapaBD->capa)))[0]);
                // An SDE layer likewise.
                const OPERACIONS_LECTOR_CAPA_SDE &sde = DonaOperacionsLectorCapaSDE();
                if (!objects && l->es_sde && md->CapaBD && md->CapaBD->tipus == CAPA_BD_MD_SDE &&
                    md->CapaBD->capa && sde.DonaExtensioCapaSDE)
                    objects = static_cast<uint8_t>(DonaSufixRelDeExtensio(
                        sde.DonaExtensioCapaSDE(static_cast<CAPA_SDE *>(md->CapaBD->capa)))[0]);
            }
        }
    }
    else
    {
        // At the other hierarchy levels only the first letter counts, but the whole value is read
        // so that the message can show it.
        std::string valor = Clau(SECCIO_OVERVIEW, "objects", l->rel, MIDA_TEXT_MD);
        objects = static_cast<uint8_t>(valor[0]);
        // An absent key gives 0 in silence, while a letter outside this set is reported as ignored
        // and then set to 0.
        if (!objects || !strchr("VTNAPI", objects))
        {
            if (objects)
                MostraErrorFormat("%s %s",
                                  FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor,
                                                  "objects", SECCIO_OVERVIEW, l->rel)
                                      .c_str(),
                                  DonaTextMissatge(msg_general::Ignorat).c_str());
            objects = 0;
        }
    }
    // Series, tables and readings with rel_propi keep the structure type they had.
    if (md->hierarchyLevel != NIVELL_JERARQUIC_SERIE && !l->es_taula && !l->rel_propi)
        md->DescripcioGeneral.AspectesTecnics.TipusEstructura = l->sufix == 'V' ? 2 : 1;
}

// Reads the alternative location and then the keys that depend on the objects letter. It returns
// false only when LlegeixMidaRaster runs out of memory; a lack of memory for the two optional
// texts is just a warning.
bool LlegeixAspectesTecnicsMD(LECTURA_MD *l)
{
    METADADES_CAPA *md = l->md;
    ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    if (!LlegeixTextOpcional("UbicacioAlternativa", l->rel, &a.UbicacioAlternativa)) l->mascara |= MD_LLEGIDA_AVIS;
    if (!LlegeixTextOpcional("BaseAlternativa", l->rel, &a.BaseAlternativa)) l->mascara |= MD_LLEGIDA_AVIS;

    const uint8_t objects = md->DescripcioGeneral.objects;
    const bool propi_capa = md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && !l->rel_propi;
    // The size is read inside the condition, so its call depends on the tests before it. Oracle
    // Spatial layers are left out here, while SDE layers go in because LlegeixMidaRaster can take
    // their size from the bands.
    if (objects == 'I' && propi_capa && !l->es_sdo && !LlegeixMidaRaster(l)) return false;
    if (objects == 'I' && propi_capa) LlegeixQualitatJPEG(l);
    // Cycled files and the arc source are paths relative to the ".rel", so layers held in a
    // database skip both.
    if (objects == 'A' && propi_capa && !l->es_sde && !l->es_sdo) LlegeixCiclats(l);
    if (objects == 'P' && propi_capa && !l->es_sde && !l->es_sdo) LlegeixArcSource(l);
    LlegeixComentarisTecnicsMD(md, l->rel, l->flags);
    return true;
}

// Fills the identification in an order its steps depend on: the identifier before the code that
// may copy it, the database before the titles that may ask for it, and the aggregations before the
// extent drawn from them. False means there was no memory for the database path.
bool LlegeixIdentificacioMD(LECTURA_MD *l)
{
    METADADES_CAPA *md = l->md;
    IDENTIFICACIO_MD &id = md->Identificacio;

    std::string identificador = Clau(SECCIO_METADADES, "FileIdentifier", l->rel, MIDA_FILE_IDENTIFIER_MD);
    // A missing or blank identifier is replaced by one made from the path of the ".rel".
    CopiaCadenaLimitada(md->FileIdentifier,
                        EsCadenaEnBlanc(identificador.c_str()) ? CreaIdentificadorMD(l->rel) : identificador.c_str(),
                        sizeof md->FileIdentifier);

    std::string bd = Clau(SECCIO_METADADES, "BD_Documental", l->rel, 512);
    if (!EsCadenaEnBlanc(bd.c_str()))
    {
        // The path and its identifier are recorded only if the database can be accessed. Otherwise
        // a message is shown and the reading continues with no mark in the mask.
        if (ComprovaAccesFitxer(bd.c_str(), 4) == 0)
        {
            free(md->BD_Documental);
            md->BD_Documental = static_cast<char *>(malloc(bd.size() + 1));
            if (!md->BD_Documental)
            {
                l->mascara |= MD_LLEGIDA_SENSE_MEMORIA;
                return false;
            }
            memcpy(md->BD_Documental, bd.c_str(), bd.size() + 1);
            CopiaCadenaLimitada(md->Id_BD_Documental,
                                Clau(SECCIO_METADADES, "Id_BD_Documental", l->rel, MIDA_ID_BD_DOCUMENTAL_MD).c_str(),
                                sizeof md->Id_BD_Documental);
        }
        else
            MostraErrorMissatge(msg_general::No_puc_obrir_s, bd);
    }

    std::string code = Clau(SECCIO_IDENTIFICACIO, "code", l->rel, MIDA_TEXT_MD);
    // An empty code takes the file identifier, which must therefore be set by now.
    CopiaCadenaLimitada(id.codi.code, code.empty() ? md->FileIdentifier : code.c_str(), sizeof id.codi.code);
    CopiaCadenaLimitada(id.codi.codeSpace, Clau(SECCIO_IDENTIFICACIO, "codeSpace", l->rel, MIDA_TEXT_MD).c_str(),
                        sizeof id.codi.codeSpace);

    for (int slot = 0; slot < N_SLOTS_IDIOMA_MD; slot++)
    {
        // A slot without a language code has no title key to look for, so its title is left alone.
        if (EsCadenaEnBlanc(md->MetaMetaDades.MDIdiom.idioma[slot].codi)) continue;
        std::string clau = std::string("DatasetTitle") + DonaSufixIdiomaMD(md, slot, l->flags);
        CopiaCadenaLimitada(id.DatasetTitle[slot], Clau(SECCIO_IDENTIFICACIO, clau.c_str(), l->rel, MIDA_TEXT_MD).c_str(),
                            MIDA_TEXT_MD);
        if (strcmp(id.DatasetTitle[slot], TITOL_BD_DOCUMENTAL) == 0) ResolTitolBDDocumental(l, slot);
    }

    LlegeixAgregacionsMD(&id.nAgregacions, &id.Agregacions, l->rel, md->hierarchyLevel, md->hierarchyLevelName,
                         false, true);
    // Works on the aggregations just read, so it cannot go before them.
    if (l->ambit_de_fulls)
        OmpleDesDeFullsAgregats(id.nAgregacions, id.Agregacions, FULLS_AGREGATS_AMBIT, &md->Ambit.EXTENT,
                                &md->Ambit.NivellJerarquicEXTENT);

    LlegeixLlinatgeREL(&md->Qualitat.llinatge, l->rel, md->MetaMetaDades.MDIdiom.idioma,
                       (l->flags & LLEGEIX_MD_SUFIX_PRIMER) ? LLINATGE_REL_SUFIX_PRIMER : 0);
    // The second level returns its own mask, which is added to the marks already gathered and does
    // not replace them.
    if (!(l->flags & LLEGEIX_MD_SENSE_DATES_NIVELL2)) l->mascara |= LlegeixMDNivell2(l->rel, md, l->flags);
    if (md->DescripcioGeneral.objects == 'I' && !l->rel_propi) ActualitzaMDDesDeBandes(md);
    return true;
}
