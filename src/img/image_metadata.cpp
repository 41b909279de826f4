/*
 * Builds the metadata record of an image in memory from the facts the caller passes. CreaMDImatge
 * creates the record, gives it a reference system and a band set, fills the bands one by one, adds
 * dates when the image is a local file, and then calls ActualitzaMDDesDeBandes on the finished
 * bands. The helpers before it each fill one part of the same record. Once the record exists, a
 * failed allocation releases it whole and returns null.
 */
#include "img/image_metadata.h"

#include "general/dates.h"
#include "general/file_dates.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "settings/metric_settings.h"
#include "settings/parameter_file.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A heap copy of the text into the slot; false after message 264.
bool Copia(char **desti, const char *text)
{
    // The slot must hold null or a heap string, and the text must not be that same string, since
    // it is freed before the copy. After a failed copy the slot is null, not a pointer to freed
    // memory.
    free(*desti);
    *desti = strdup(text);
    if (!*desti) MostraSenseMemoria();
    return *desti != nullptr;
}

// Names and channel of band i (from 0) of n.
void NomBanda(uint32_t i, uint32_t n, bool numerades, std::string *index, std::string *nom)
{
    static const char *const COLORS[] = {"R", "G", "B", "K"};
    // This test comes first so that COLORS is indexed only from 0 to 3: of six bands, i = 3 gives
    // "K" and i = 4 gives "5".
    if (numerades || (i > 3 && n > 1))
        *index = *nom = std::to_string(i + 1);
    else if (n == 1)
    {
        *index = "BW";
        *nom = "B&W";
    }
    else
        *index = *nom = COLORS[i];
}

// Null arguments select defaults: the parameter file's system and units for a cartographic
// definition, the translated word for pixels as units otherwise.
void AssignaSistRef(METADADES_CAPA *md, uint8_t definicio, const char *sist_ref, const char *unitats)
{
    SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    s.HorizontalSystemDefinition = definicio;
    std::string unitats_text;
    if (definicio == SIST_REF_CARTOGRAFIC)
    {
        PARAMETRES_GENERALS parametres{};
        LlegeixSistRefMetrica(AsseguraFitxerParametresMD(), &parametres);
        CopiaCadenaLimitada(s.HorizontalSystemIdentifier, sist_ref ? sist_ref : parametres.RefSystem,
                            sizeof s.HorizontalSystemIdentifier);
        unitats_text = unitats ? unitats : parametres.RefUnits;
    }
    else
    {
        // Without a given system the identifier stays as the new record had it.
        if (sist_ref)
            CopiaCadenaLimitada(s.HorizontalSystemIdentifier, sist_ref, sizeof s.HorizontalSystemIdentifier);
        unitats_text = unitats ? unitats : DonaTextMissatge(msg_general::T_pixels);
    }
    CopiaCadenaLimitada(s.unitats, unitats_text.c_str(), sizeof s.unitats);
    CopiaCadenaLimitada(s.unitatsY, unitats_text.c_str(), sizeof s.unitatsY);
    md->SistRefVertical.unitats[0] = '\0';
}

// The creation dates come from the file itself, while the metadata stamp starts at the current
// moment.
void AssignaDates(METADADES_CAPA *md, const char *fitxer)
{
    // The interval function takes an array of names, so the single file goes in as an array of
    // one.
    char noms[1][MAX_PATH];
    CopiaCadenaLimitada(noms[0], fitxer, sizeof noms[0]);
    CalculaIntervalDatesFitxers(&md->DescripcioGeneral.CreationDate, 1, noms, true);
    INTERVAL_DATES &segell = md->MetaMetaDades.dateStamp;
    DonaDataHoraActual(&segell.inici);
    InicialitzaData(&segell.fi);
}
} // namespace

METADADES_CAPA *CreaMDImatge(uint8_t definicio, const char *sist_ref, const char *unitats, uint32_t n_bandes,
                             const char *fitxer, int32_t columnes, int32_t files, uint8_t numerades,
                             int8_t codi_tipus, const char *unitats_valors)
{
    METADADES_CAPA *md = CreaMetaDades();
    if (!md) return nullptr;
    // Every failure after this point leaves through here, so the half-built record is released in
    // one place.
    auto falla = [&]() -> METADADES_CAPA *
    {
        AlliberaMetaDades(md);
        return nullptr;
    };
    md->DescripcioGeneral.objects = 'I';
    AssignaSistRef(md, definicio, sist_ref, unitats);

    CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
    if (!c) return falla();
    if (n_bandes > 0 && !(c->bandes = CreaBandes(n_bandes))) return falla();
    // The count is set only after the array exists, so a failed allocation never leaves a count
    // without bands behind it.
    c->n_bandes = n_bandes;

    if (fitxer)
    {
        const char *identificador = CreaIdentificadorMD(fitxer);
        CopiaCadenaLimitada(md->FileIdentifier, identificador ? identificador : "",
                            sizeof md->FileIdentifier);
        char nom[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom, sizeof nom, fitxer);
        char sense_extensio[MIDA_CAMI];
        CopiaCamiSenseExtensio(sense_extensio, sizeof sense_extensio, nom);
        CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], sense_extensio,
                            sizeof md->Identificacio.DatasetTitle[0]);
    }
    md->DescripcioGeneral.AspectesTecnics.TipusEstructura = 1;

    const TIPUS_DADA_RASTER *tipus = nullptr;
    DonaTipusDadaDeCodi(&tipus, codi_tipus);
    uint32_t bytes_fila = 0;
    // A type that is not found, or whose row size can't be computed, gives 0 bytes per row.
    // Negative columns are turned into 0 before the cast, which would make 4294967295 of -1.
    if (tipus &&
        !DonaBytesFilaTipus(&bytes_fila, tipus->codi, static_cast<uint32_t>(columnes > 0 ? columnes : 0)))
        bytes_fila = 0;
    for (uint32_t i = 0; i < n_bandes; i++)
    {
        BANDA_RASTER &b = c->bandes[i];
        std::string index, nom;
        NomBanda(i, n_bandes, numerades != 0, &index, &nom);
        if (!Copia(&b.index, index.c_str()) || !Copia(&b.NomCamp, nom.c_str())) return falla();
        if (fitxer && !Copia(&b.NomFitxer, fitxer)) return falla();
        // Channels count from 0 although numbered names count from 1: band "5" is channel 4.
        b.canal = i;
        b.columns = columnes;
        b.rows = files;
        b.visible = BANDA_VISIBLE;
        // The range 0 to 255 is set whatever the data type; no cell is read here.
        b.estadistiques.minim = 0;
        b.estadistiques.maxim = 255;
        b.TipusCompressio = tipus;
        b.BytesFila = bytes_fila;
        CopiaCadenaLimitada(b.unitats, unitats_valors ? unitats_valors : "DN", sizeof b.unitats);
        b.CellX = b.CellY = 1.0;
        b.ambit.EXTENT.MinX = 0;
        b.ambit.EXTENT.MaxX = columnes;
        b.ambit.EXTENT.MinY = 0;
        b.ambit.EXTENT.MaxY = files;
    }

    // Dates are taken only from a local file, not from a URL.
    if (fitxer && EsURL(fitxer, false) == 0) AssignaDates(md, fitxer);
    ActualitzaMDDesDeBandes(md);
    return md;
}
