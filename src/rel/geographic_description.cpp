/*
 * Produces a newly allocated text placing a layer on the globe, from stored metadata when there is
 * some and from coordinates otherwise. OmpleDescripcioGeograficaMD tries the two stored texts and
 * then hands over to DonaTextLatLongCentreMD, which works out the centre of the extent and passes
 * it to DonaTextLatLongMD. That last step checks the reference system and the extent, converts the
 * point, and assembles the text piece by piece. A null result means that no text could be made.
 */
#include "rel/geographic_description.h"

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/message_loader.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/rounding.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "rel/reference_system_choices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Relative to the marker's size: for a marker of 1e30 it allows a difference of about 5.6e15.
const double TOLERANCIA_RELATIVA_BUIT = 25 * 2.220446e-16;
const size_t MIDA_TEXT_LAT_LONG = 512;
const char *const SIGNE_GRAU = "\xB0";

bool EsValorSenseValor(double v, double marca)
{
    return fabs(v - marca) <= TOLERANCIA_RELATIVA_BUIT * fabs(marca);
}

// The finite test is needed because a NaN compares false in EsValorSenseValor and would otherwise
// pass as a real limit.
bool EsValorAmbitValid(double v)
{
    return std::isfinite(v) && !EsValorSenseValor(v, VALOR_ENVOLUPANT_BUIT) &&
           !EsValorSenseValor(v, -VALOR_ENVOLUPANT_BUIT);
}

// Appends one number printed with "%lf" inside `format`, its trailing zeros removed.
void AfegeixNombre(std::string &text, const char *format, const char *prefix, double valor)
{
    // Even the largest double takes 317 characters with "%lf", so the number is not cut here.
    char nombre[MIDA_TEXT_LAT_LONG];
    snprintf(nombre, sizeof nombre, "%lf", valor);
    TreuZerosFinalsNombre(nombre);
    char tros[MIDA_TEXT_LAT_LONG];
    // `format` must take exactly two strings, the prefix and then the number, which is why formats
    // without a prefix still begin with "%s".
    snprintf(tros, sizeof tros, format, prefix, nombre);
    text += tros;
}

// Whether the identifier is in the list of one "geodes" file.
bool EsALaLlista(uint32_t flags, const char *id)
{
    LLISTA_SIST_REF *llista = CreaLlistaSistRef(flags, nullptr);
    bool hi_es = llista && DonaIndexLlistaSistRef(llista, id) >= 0;
    AlliberaLlistaSistRef(llista);
    return hi_es;
}

char *Copia(const std::string &text)
{
    char *copia = strdup(text.c_str());
    if (!copia) MostraSenseMemoria();
    return copia;
}
} // namespace

char *DonaTextLatLongMD(const METADADES_CAPA *md, const PUNT_3D *punt, bool qualificador, int idioma,
                        int *no_situable)
{
    if (no_situable) *no_situable = 0;
    if (!md || !punt) return nullptr;
    const SIST_REF_HORITZONTAL &sistema = md->SistRefHoritzontal;
    if (sistema.HorizontalSystemDefinition == SIST_REF_LOCAL ||
        sistema.HorizontalSystemDefinition == SIST_REF_GRAFIC)
    {
        if (no_situable) *no_situable = 1;
        return nullptr;
    }
    // The layer's extent must be filled in even when the caller supplies its own point; this
    // failure leaves `no_situable` at 0.
    const ENVOLUPANT &env = md->Ambit.EXTENT;
    if (!EsValorAmbitValid(env.MinX) || !EsValorAmbitValid(env.MaxX) || !EsValorAmbitValid(env.MinY) ||
        !EsValorAmbitValid(env.MaxY))
        return nullptr;
    const char *id = sistema.HorizontalSystemIdentifier;
    bool llistat = EsALaLlista(LLISTA_SR_MESTRE, id);
    // The user's list is consulted only when the master list lacks the identifier and the user
    // file has that table.
    if (!llistat && HiHaTaulaSistRef(TAULA_SR_GEODES, FITXER_SR_USUARI))
        llistat = EsALaLlista(LLISTA_SR_USUARI, id);
    if (!llistat)
    {
        if (no_situable) *no_situable = 1;
        return nullptr;
    }
    PUNT_3D geo = *punt, origen = *punt;
    if (DonaLatLongSistRefHoritzontal(&origen, &sistema, &geo, 0) != 0) return nullptr;

    double graus, minuts, segons;
    std::string text;
    ConverteixGrausAGMS(geo.x, &graus, &minuts, &segons);
    // Each piece closes the unit before it: 2, 15 and 45 read "long: 2° 15' 45", and the '' for
    // those seconds comes with the latitude's first piece.
    AfegeixNombre(text, "%slong: %s", "", graus);
    AfegeixNombre(text, "%s %s", SIGNE_GRAU, minuts);
    AfegeixNombre(text, "%s' %s", "", segons);
    ConverteixGrausAGMS(geo.y, &graus, &minuts, &segons);
    AfegeixNombre(text, "%s'' lat: %s", "", graus);
    AfegeixNombre(text, "%s %s", SIGNE_GRAU, minuts);
    AfegeixNombre(text, "%s' %s", "", segons);
    text += "''";

    if (qualificador)
    {
        // If the system cannot be created the coordinates are still returned, just without the
        // qualifier.
        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(id, nullptr, nullptr, 0);
        if (sr)
        {
            char etiqueta[MAX_TEXT_MISSATGE + 1];
            stbEnBuffer(etiqueta, msg_general::T_Sistema_referencia, idioma >= 0 && idioma < 3 ? idioma : 0);
            std::string grup = sr->datum.ID_GRUP;
            // Trailing blanks are dropped first, so a group made only of blanks counts as empty
            // and adds no "-group" part.
            while (!grup.empty() && grup.back() == ' ')
                grup.pop_back();
            if (grup.empty())
                text += FormataText(" ( %s: lat/long)", etiqueta);
            else
                text += FormataText(" (%s: lat/long-%s)", etiqueta, grup);
            AlliberaSistemaReferencia(sr);
        }
    }
    // Keeps at most 511 bytes, so that the text and its terminator fit in MIDA_TEXT_LAT_LONG.
    if (text.size() >= MIDA_TEXT_LAT_LONG) text.resize(MIDA_TEXT_LAT_LONG - 1);
    return Copia(text);
}

char *DonaTextLatLongCentreMD(const METADADES_CAPA *md, bool qualificador, int idioma)
{
    if (!md) return nullptr;
    PUNT_3D centre;
    if (DonaCentreEnvolupant(&md->Ambit.EXTENT, &centre) != 0) return nullptr;
    return DonaTextLatLongMD(md, &centre, qualificador, idioma, nullptr);
}

char *OmpleDescripcioGeograficaMD(const METADADES_CAPA *md)
{
    if (!md) return nullptr;
    const char *codi = md->Ambit.GeographicIdentifierCode[0];
    if (!EsCadenaEnBlanc(codi)) return Copia(codi);
    const char *descripcio = md->Ambit.description.text[0];
    if (descripcio && !EsCadenaEnBlanc(descripcio)) return Copia(descripcio);
    // The language affects only the qualifier, which is not requested here, so it does not change
    // this text.
    int idioma = static_cast<int>(IDIOMA_ACTUAL_STB);
    return DonaTextLatLongCentreMD(md, false, idioma >= 0 && idioma < 3 ? idioma : 0);
}
