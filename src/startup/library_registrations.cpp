/*
 * Fills the function tables and hooks through which the lower units of the library call the upper
 * ones, so that neither side has to include the other. The adapters in the unnamed namespace come
 * first: they give library functions with longer or variable argument lists the plain signature
 * that a table slot can hold. KxRegistraOperacionsBiblioteca then hands over the tables one after
 * another, starting with the reporting functions, which KxRegistraInformesBiblioteca can also
 * register alone. The order of those first steps matters, since later ones may already need to
 * report.
 */
#include "startup/library_registrations.h"

#include "conversions/database_layer_packing.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_rel_field_operations.h"
#include "dbf/field_quality_trees.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/doc_to_metadata.h"
#include "docrel/quality_trees.h"
#include "docrel/responsible_parties_rel.h"
#include "docrel/vector_doc_metadata.h"
#include "formats/image_size.h"
#include "general/descriptor_texts.h"
#include "general/file_protection.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/journal_disk.h"
#include "general/message_boxes.h"
#include "general/message_hooks.h"
#include "general/paths.h"
#include "general/messages.h"
#include "img/band_set_compare.h"
#include "img/band_set_fields.h"
#include "img/raster_keys_read.h"
#include "img/raster_keys_write.h"
#include "kxz/own_gatherers.h"
#include "kxz/package_extent.h"
#include "odbc/band_set_operations.h"
#include "odbc/table_handle.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "refsys/refsys_units.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_parents.h"
#include "rel/table_rel_field_edits.h"
#include "sde/sde_columns.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_raster_records.h"
#include "sdo/sdo_columns.h"
#include "sdo/sdo_layer_link.h"
#include "settings/corporate_settings.h"
#include "settings/party_reader.h"
#include "win32/paths.h"
#include "vector/layer_extents.h"

namespace
{
// Reduces the ten-argument reader to the four that the slot passes, with null, zero or false for
// the rest. The reader's result code becomes a bool: RESPONSABLE_REL_LLEGIT alone gives true, and
// whatever other code it returns gives false, so the caller cannot tell one of those outcomes from
// another.
bool LlegeixResponsableParametres(RESPONSABLE *responsable, const char *seccio, const char *fitxer,
                                  uint8_t rol_defecte)
{
    return LlegeixResponsableREL(responsable, seccio, fitxer, rol_defecte, nullptr, 0, false, nullptr, 0,
                                 nullptr) == RESPONSABLE_REL_LLEGIT;
}

// Passes null for the last four arguments of the package reader, as the slot carries just the
// envelope and the path; the reader's result goes back unchanged.
int LlegeixEnvolupantPaquetRegistrat(ENVOLUPANT *env, const char *cami)
{
    return DonaEnvolupantPaquet(env, cami, nullptr, nullptr, nullptr, nullptr);
}

void OblidaFitxerCacheINI(const char *fitxer)
{
    // The file goes or is replaced next: nothing depends on the write-back, and a model whose
    // write-back ran out of memory goes too, else it would write the file again later.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    // Comes after the write-back and does not depend on its result: dropping the model first would
    // leave nothing to write, and skipping the drop after a failure would keep the pending model
    // alive.
    OblidaFitxerINI(fitxer);
}

// A slot holds one function with one signature, while MostraErrorMissatge is called in this unit
// with differing numbers of arguments; this fixes the form that takes the number alone.
int MostraErrorNumero(uint16_t numero)
{
    return MostraErrorMissatge(numero);
}

std::string DonaTextNumero(uint16_t numero)
{
    return DonaTextMissatge(numero);
}

// The number of texts is fixed at compile time by the pack, so a caller that knows it only at run
// time has to choose the instance, as MostraMissatgeRegistrat does.
template <typename... A> void MostraNumero(uint16_t numero, bool error, const A &...a)
{
    if (error)
        MostraErrorMissatge(numero, a...);
    else
        MostraInformacioMissatge(numero, a...);
}

// Turns a vector, whose length is known at run time, into a call with that many separate
// arguments. With error true and the texts "a" and "b", the size is 2 and the call made is
// MostraErrorMissatge(numero, "a", "b").
void MostraMissatgeRegistrat(uint16_t numero, bool error, const std::vector<std::string> &a)
{
    switch (a.size())
    {
    case 0:
        return MostraNumero(numero, error);
    case 1:
        return MostraNumero(numero, error, a[0]);
    case 2:
        return MostraNumero(numero, error, a[0], a[1]);
    case 3:
        return MostraNumero(numero, error, a[0], a[1], a[2]);
    // Reached with four texts or more, so the four indices are in range; a vector of six passes
    // a[0] to a[3].
    default:
        return MostraNumero(numero, error, a[0], a[1], a[2], a[3]);
    }
}

void OblidaFitxerRegistrat(const char *fitxer)
{
    // Put back or deleted under it: what the cache holds goes unwritten. The journals call this
    // holding their lock, which a thread holding the cache's may be waiting for.
    OblidaFitxerINISenseEspera(fitxer);
}

// An empty string tells the journals that no temporary folder was obtained; the buffer is read
// only after a successful call, and its text is copied out before the buffer goes.
std::string CarpetaTemporalDiaris()
{
    char carpeta[MIDA_CAMI];
    return DonaDirectoriTemporalConfigurat(carpeta) ? std::string(carpeta) : std::string();
}
} // namespace

// The full registration calls this as well, so a program that called it earlier simply hands over
// the same five functions again.
void KxRegistraInformesBiblioteca()
{
    // The designated initialisers must follow the order in which the structure declares its
    // members, here and in the tables below; a new slot goes in at its declared place.
    RegistraOperacionsInformes({.MostraError = MostraError,
                                .MostraErrorMissatge = MostraErrorNumero,
                                .DonaTextMissatge = DonaTextNumero,
                                .DonaIdioma = DonaIdiomaStb,
                                .MostraSenseMemoria = MostraSenseMemoria});
}

void KxRegistraOperacionsBiblioteca()
{
    // Set before any table is filled, so the mark already stands while the steps below run.
    MarcaOperacionsBibliotecaRegistrades();
    // First, so that the units below the message tables can report from the start.
    KxRegistraInformesBiblioteca();
    // Every path the library uses: a journal left by an operation that did not end is played
    // back before its files are used.
    KxFixaGanxoCarpeta(RecuperaDiarisCarpeta);
    // The journals get OblidaFitxerRegistrat and not OblidaFitxerCacheINI: the latter writes the
    // cached text first, which could overwrite a file that a journal has just put back.
    RegistraOperacionsDiaris({.MostraMissatge = MostraMissatgeRegistrat,
                              .MostraErrorEscriptura = MostraErrorEscriptura,
                              .OblidaFitxer = OblidaFitxerRegistrat,
                              .CarpetaTemporal = CarpetaTemporalDiaris});
    // This hook gets the variant that writes back before forgetting, unlike the one given to the
    // journals above.
    RegistraOblitFitxerCache(OblidaFitxerCacheINI);
    RegistraOperacionsRELCampsBDXP({.DescriuCampsNousREL4 = DescriuCampsNousREL4,
                                    .DescriuCampsNousREL1 = DescriuCampsNousREL1,
                                    .EsborraCampDeREL = EsborraCampDeREL,
                                    .CanviaNomCampAREL = CanviaNomCampAREL,
                                    .CanviaDescriptorCampAREL = CanviaDescriptorCampAREL});
    RegistraLectorResponsableREL(LlegeixResponsableParametres);
    RegistraLectorCorporatiuSistRef(LlegeixCadenaCorporativaINI);
    // Copy, compare and release are registered together, and the quality trees below follow the
    // same pattern: the holder of such an object can manage it without knowing its type.
    RegistraOperacionsTaulesCampBDXP({.CopiaTaulesAssociades = CopiaTaulesAssociades,
                                      .ComparaTaulaBD = ComparaTaulaBD,
                                      .AlliberaTaulaBD = AlliberaTaulaBD});
    RegistraOperacionsArbreQualitat({.AfegeixArbreQualitat = AfegeixArbreQualitat,
                                     .SonIgualsQualitats = SonIgualsQualitats,
                                     .AlliberaArbreQualitat = AlliberaArbreQualitat});
    // The first three slots act on a whole band set; the others answer questions about its bands
    // and fields, so that it can be consulted as a table.
    RegistraOperacionsConjuntBandes({.Copia = CopiaTaulaConjuntBandes,
                                     .Compara = ComparaConjuntBandes,
                                     .Allibera = AlliberaConjuntBandes,
                                     .NBandes = DonaNBandesConjunt,
                                     .NomOrigen = DonaNomOrigenConjuntBandes,
                                     .Banda = DonaBandaConjunt,
                                     .NomCamp = DonaNomCampBandes,
                                     .DescripcioCamp = DonaDescripcioCampBandes,
                                     .TipusCamp = DonaTipusCampBandes,
                                     .AmpladaCamp = DonaAmpladaCampConsultaBandes,
                                     .VistaCamp = DonaVistaCampBanda});
    RegistraOperacionsTipusCapaMD({.LlegeixConjuntBandes = LlegeixConjuntBandesREL,
                                   .EscriuConjuntBandes = EscriuConjuntBandesREL,
                                   .CreaDocsRaster = CreaDocsRasterDesDeMD,
                                   .CreaDocVector = CreaDocVectorDesDeMD,
                                   .NombreDocs = NombreDocsMD,
                                   .AlliberaDocsRaster = AlliberaDocsRasterDeMD,
                                   .EscriuDocsRaster = EscriuDocsRasterMD,
                                   .EscriuDocVector = EscriuDocVectorMD,
                                   .CreaMDRasterDesDeDoc = CreaMDRasterDesDeDoc,
                                   .CreaMDVectorDesDeDoc = CreaMDVectorDesDeDoc,
                                   .LlegeixCamiPare = LlegeixCamiPareMD,
                                   .LlegeixParesJerarquia = LlegeixParesJerarquiaMD,
                                   .AcabaParesJerarquia = AcabaParesJerarquiaMD,
                                   .LlegeixSistRefTopologia = LlegeixSistRefTopologiaMD});
    RegistraAdaptadorsFormats();
    RegistraOperacionsRasterSDE();
    // Several slots differ in name from the function they receive, such as ObreTaulaCapaSDE,
    // filled by DonaTaulaCapaSDE, so a search for the slot's name does not lead to the
    // implementation.
    RegistraOperacionsLectorCapaSDE({.ObreCapaSDE = ObreCapaSDE,
                                     .DonaExtensioCapaSDE = DonaExtensioCapaSDE,
                                     .DonaAmbitCapaSDE = DonaAmbitCapaSDE,
                                     .DonaAmbitBandaRasterSDE = DonaAmbitBandaRasterSDE,
                                     .DonaSistRefCapaSDE = DonaSistemaReferenciaCapaSDE,
                                     .DonaSistRefRasterSDE = DonaSistemaReferenciaRasterSDE,
                                     .ObreTaulaCapaSDE = DonaTaulaCapaSDE,
                                     .DonaTipusDadaBandaSDE = DonaTipusDadaPixelSDE});
    RegistraOperacionsCapaSDO({.LlegeixRELCapaSDO = LlegeixRELCapaSDO,
                               .DonaExtensioCapaSDO = DonaExtensioCapaSDO,
                               .DonaSistRefCapaSDO = DonaSistRefCapaSDO,
                               .CreaTaulaAtributsSDO = CreaTaulaAtributsSDO});
    RegistraLectorEnvolupantPaquet(LlegeixEnvolupantPaquetRegistrat);
    // The first argument tells the two databases apart: 1 files the SDE operations and 0 the SDO
    // ones. Swapping them would send the layers of one database to the functions of the other.
    RegistraOperacionsCapaBaseDades(1, DonaOperacionsCapaSDEPaquet());
    RegistraOperacionsCapaBaseDades(0, DonaOperacionsCapaSDOPaquet());
    InstallaGestorsDependenciesPropis();
    RegistraTraduccioTextsDialeg();
}
