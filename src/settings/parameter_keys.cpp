/*
 * Reads plain settings and sets their defaults from a single table. Each row of CLAUS ties a
 * section and key to a field of the settings record through a pointer to member, with limits and a
 * default, and small constexpr builders make the rows. PosaDefectesClausTipus writes the defaults;
 * LlegeixClausTipusSeccio picks the rows of one section and hands each to LlegeixClau. The
 * defaults have to be in the record before the first read, because a read falls back on what the
 * record holds.
 */
#include "settings/parameter_keys.h"

#include "general/profile_values.h"

#include <cstdint>
#include <cstring>

namespace
{
using P = PARAMETRES_GENERALS;

// The kind selects both the typed reader in LlegeixClau and the pointer to member that is
// followed. A new kind needs a case there and another in PosaDefectesClausTipus, as neither switch
// has a default branch.
enum TIPUS_CLAU
{
    CLAU_BYTE,     // integer range into a byte
    CLAU_LONG,     // integer range
    CLAU_UNSIGNED, // unsigned, no range
    CLAU_DOUBLE,   // real, no range
    CLAU_DOUBLE_RANG,
    CLAU_COLOR
};

// As an upper limit it excludes no int32_t value. Paired with INT32_MIN it marks a key with no
// range at all, which LlegeixClau sends to the reader without limits.
const int32_t SENSE_MAXIM = INT32_MAX;

// One row of the table. Exactly one of the four pointers to member is set, the one that fits
// tipus; the others are null, and following a null one is undefined behaviour. The builders below
// keep kind and pointer matched.
struct CLAU_TIPUS
{
    const char *seccio;
    const char *clau;
    TIPUS_CLAU tipus;
    // Limits and default are doubles so that one row shape serves integers and reals alike. A
    // double holds every int32_t and uint32_t value exactly, so casting back loses nothing.
    double minim;
    double maxim;
    double defecte;
    uint8_t P::*u8;
    int32_t P::*i32;
    uint32_t P::*u32;
    double P::*dbl;
};

// A flag needs no kind of its own: it is a byte with the range 0 to 1, so a 2 in the file is out
// of range like any other wrong byte.
constexpr CLAU_TIPUS Flag(const char *s, const char *k, uint8_t P::*m, int defecte)
{
    return {s, k, CLAU_BYTE, 0, 1, static_cast<double>(defecte), m, nullptr, nullptr, nullptr};
}
// Both limits have to stay within 0 to 255. The value read is cast to uint8_t after the range
// check, so a limit of 300 would let 300 through and store 44.
constexpr CLAU_TIPUS Byte(const char *s, const char *k, uint8_t P::*m, int minim, int maxim, int defecte)
{
    return {s,
            k,
            CLAU_BYTE,
            static_cast<double>(minim),
            static_cast<double>(maxim),
            static_cast<double>(defecte),
            m,
            nullptr,
            nullptr,
            nullptr};
}
constexpr CLAU_TIPUS Long(const char *s, const char *k, int32_t P::*m, int32_t minim, int32_t maxim,
                          int32_t defecte)
{
    return {s,
            k,
            CLAU_LONG,
            static_cast<double>(minim),
            static_cast<double>(maxim),
            static_cast<double>(defecte),
            nullptr,
            m,
            nullptr,
            nullptr};
}
// The zeros in place of limits are not a range: the unsigned branch of LlegeixClau does not look
// at them.
constexpr CLAU_TIPUS Unsigned(const char *s, const char *k, uint32_t P::*m, uint32_t defecte)
{
    return {s, k, CLAU_UNSIGNED, 0, 0, static_cast<double>(defecte), nullptr, nullptr, m, nullptr};
}
constexpr CLAU_TIPUS Double(const char *s, const char *k, double P::*m, double defecte)
{
    return {s, k, CLAU_DOUBLE, 0, 0, defecte, nullptr, nullptr, nullptr, m};
}
// Real limits keep their fraction, because the ranged real reader is given the row's own doubles
// and not the integer limits worked out in LlegeixClau.
constexpr CLAU_TIPUS DoubleRang(const char *s, const char *k, double P::*m, double minim, double maxim,
                                double defecte)
{
    return {s, k, CLAU_DOUBLE_RANG, minim, maxim, defecte, nullptr, nullptr, nullptr, m};
}
// A colour "(r,g,b)" given by its components.
constexpr CLAU_TIPUS Color(const char *s, const char *k, uint32_t P::*m, uint32_t r, uint32_t g, uint32_t b)
{
    // Red goes in the low byte, green in the second and blue in the third. ColorSeleccio,
    // (0,255,255), gives 0 + 65280 + 16711680 = 16776960.
    return {s,       k,       CLAU_COLOR, 0,      0, static_cast<double>(r | (g << 8) | (b << 16)),
            nullptr, nullptr, m,          nullptr};
}

// Section names, used both to look a key up in the file and to match the section asked for in
// LlegeixClausTipusSeccio. That match is made with strcmp, so the caller has to use the same
// capitals.
const char K[] = SECCIO_PARAMETRES_KERAXON;
const char M[] = "Metrica";
const char G[] = "GPS";
const char H[] = "Hardware";
const char X[] = "Xarxa";
const char S[] = "KSA";
const char C[] = "CONFIG_METADATA";
const char D[] = "GEODATABASE";

// The keys whose only decoding is their type. Folders, texts, the collection list, the metric
// systems, the memory modes and the other decoded keys are read by the parameter reader.
const CLAU_TIPUS CLAUS[] = {
    Flag(K, "MaxIni", &P::MaxIni, 0),
    Byte(K, "PalExt", &P::PalExt, 0, 2, 1),
    Byte(K, "DigitsDecimals", &P::DigitsDecimals, 0, 15, 2),
    Byte(K, "DigitsDecimalsLonLat", &P::DigitsDecimalsLonLat, 0, 15, 4),
    Byte(K, "DigitsDecimalsConsultEstad", &P::DigitsDecimalsConsultEstad, 0, 15, 4),
    Flag(K, "MostrarCoordenades", &P::MostrarCoordenades, 1),
    Long(K, "XCaixaCoord", &P::XCaixaCoord, INT32_MIN, SENSE_MAXIM, 100),
    Long(K, "YCaixaCoord", &P::YCaixaCoord, INT32_MIN, SENSE_MAXIM, 425),
    Long(K, "AmpleCaixaCoord", &P::AmpleCaixaCoord, 0, SENSE_MAXIM, 260),
    Flag(K, "MostrarCoordMapa", &P::MostrarCoordMapa, 1),
    Flag(K, "MostrarCoordLonLat", &P::MostrarCoordLonLat, 0),
    Flag(K, "FormatLonLatGMS", &P::FormatLonLatGMS, 1),
    Flag(K, "MostrarLlegenda", &P::MostrarLlegenda, 1),
    Flag(K, "MostrarBarraZoom", &P::MostrarBarraZoom, 1),
    Long(K, "XBarraZoom", &P::XBarraZoom, INT32_MIN, SENSE_MAXIM, 0),
    Long(K, "YBarraZoom", &P::YBarraZoom, INT32_MIN, SENSE_MAXIM, 0),
    Flag(K, "MostrarBarraBotons", &P::MostrarBarraBotons, 1),
    Flag(K, "MostrarIndColLleg", &P::MostrarIndColLleg, 1),
    Byte(K, "RadiPnt", &P::RadiPnt, 0, 255, 1),
    Flag(K, "MostrarIndEnllacCat", &P::MostrarIndEnllacCat, 1),
    Flag(K, "PolTransparent", &P::PolTransparent, 0),
    Flag(K, "UsarUltimColorPaletaComFlagValue", &P::UsarUltimColorPaletaComFlagValue, 0),
    Byte(K, "RadiObjectesSenseAtribut", &P::RadiObjectesSenseAtribut, 0, 255, 1),
    Byte(K, "GruixObjectesSenseAtribut", &P::GruixObjectesSenseAtribut, 0, 255, 1),
    Color(K, "ColorObjectesSenseAtribut", &P::ColorObjectesSenseAtribut, 0, 0, 0),
    Flag(K, "MantenirSeriesCartografiquesEnKXM", &P::MantenirSeriesCartografiquesEnKXM, 0),
    Flag(K, "PreInfoBox", &P::PreInfoBox, 1),
    Color(K, "ColorSeleccio", &P::ColorSeleccio, 0, 255, 255),
    Flag(K, "RedibuixaDespresDeConsultaLocalit", &P::RedibuixaDespresDeConsultaLocalit, 0),
    Flag(K, "RedibAutomPrevisImpr", &P::RedibAutomPrevisImpr, 1),
    Byte(K, "ComMostrarEnllacosTrencatsPerNODATA", &P::ComMostrarEnllacosTrencatsPerNODATA, 1, 2, 1),
    Flag(K, "AvisaErrorRed", &P::AvisaErrorRed, 1),
    Flag(K, "IgnorarCanvisAtributsHoraDataMida", &P::IgnorarCanvisAtributsHoraDataMida, 0),
    Byte(K, "InformaRecarregaFitxersModif", &P::InformaRecarregaFitxersModif, 0, 2, 1),
    Long(K, "JocCaracTXTPerDefecte", &P::JocCaracTXTPerDefecte, INT32_MIN, SENSE_MAXIM, 1252),
    Long(K, "JocCaracDBFPerDefecte", &P::JocCaracDBFPerDefecte, INT32_MIN, SENSE_MAXIM, 850),
    Flag(K, "MarcaObjecteCopiat", &P::MarcaObjecteCopiat, 1),
    Flag(K, "DefineixForatCreaPoligonOPregunta", &P::DefineixForatCreaPoligonOPregunta, 1),
    Flag(K, "IgnorarMostrarLlegenda", &P::IgnorarMostrarLlegenda, 0),
    Long(K, "NPassosEntreCopiesEnDigit", &P::NPassosEntreCopiesEnDigit, 0, SENSE_MAXIM, 10),
    Flag(K, "MostrarBarraEinesDigit", &P::MostrarBarraEinesDigit, 1),
    Flag(K, "F3Continu", &P::F3Continu, 0),
    Color(K, "ColorVertexFinal_F3Continu", &P::ColorVertexFinal_F3Continu, 255, 0, 0),
    Color(K, "ColorVertexIntermedi_F3Continu", &P::ColorVertexIntermedi_F3Continu, 0, 0, 255),
    Color(K, "ColorVertexNou_F3Continu", &P::ColorVertexNou_F3Continu, 0, 255, 0),
    Byte(K, "Radi_F3Continu", &P::Radi_F3Continu, 1, 12, 7),
    Byte(K, "Gruix_F3Continu", &P::Gruix_F3Continu, 1, 24, 2),
    Flag(K, "ExageraRadi_i_Gruix", &P::ExageraRadi_i_Gruix, 0),
    Flag(K, "UsarTaulaUnica", &P::UsarTaulaUnica, 0),
    Flag(K, "ConfirmacioSortirKeraXon", &P::ConfirmacioSortirKeraXon, 1),
    Long(K, "MinutsCicleTestDirector", &P::MinutsCicleTestDirector, 1, SENSE_MAXIM, 60),
    Double(K, "EscalaApagaObjectesSeleccionats", &P::EscalaApagaObjectesSeleccionats, 0),
    Flag(K, "BD_Documental", &P::BD_Documental, 0),
    Byte(K, "TestIdGr", &P::TestIdGr, 1, 2, 1),
    Flag(K, "ImprLlegMostraCapesNoVisib", &P::ImprLlegMostraCapesNoVisib, 0),
    Flag(K, "CaixaModernaTriaImpressora", &P::CaixaModernaTriaImpressora, 1),
    Flag(K, "BarraBotonsEspecial", &P::BarraBotonsEspecial, 0),

    Flag(M, "TransformacioGeometriaAlVol", &P::TransformacioGeometriaAlVol, 1),
    Flag(M, "MantenirVistaActualEnObrirNovaCapa", &P::MantenirVistaActualEnObrirNovaCapa, 0),
    Flag(M, "CentraSeleccio", &P::CentraSeleccio, 1),
    DoubleRang(M, "PercentPantallaSeleccio", &P::PercentPantallaSeleccio, 0.5, 1.0, 1.0),
    Byte(M, "ModeGestioZoom", &P::ModeGestioZoom, 0, 2, 1),
    Flag(M, "BarraEstatVisible", &P::BarraEstatVisible, 1),
    Flag(M, "MostrarBarresFinestraPintar", &P::MostrarBarresFinestraPintar, 1),

    Byte(G, "PercentPantallaNOCentratGPS", &P::PercentPantallaNOCentratGPS, 0, 100, 80),
    Double(G, "RadiSeguimentGPS", &P::RadiSeguimentGPS, 20),
    Byte(G, "TipusUnitatsRadiSeguimentGPS", &P::TipusUnitatsRadiSeguimentGPS, 0, 2, 0),

    DoubleRang(H, "TempsArrossegamentDinamicSegons", &P::TempsArrossegamentDinamicSegons, -1.0000001,
               1.0000001, 0.2),
    Flag(H, "ActivaArrossegamentDinamicDurantDigitalitzacio",
         &P::ActivaArrossegamentDinamicDurantDigitalitzacio, 0),
    DoubleRang(H, "X_mm_Pantalla", &P::X_mm_Pantalla, 0.1, 32767, 260),
    Long(H, "N_Objectes_PntNod_EvitaNoRespon", &P::N_Objectes_PntNod_EvitaNoRespon, 0, SENSE_MAXIM, 50000),
    Long(H, "N_Objectes_ArcPol_EvitaNoRespon", &P::N_Objectes_ArcPol_EvitaNoRespon, 0, SENSE_MAXIM, 30000),
    Long(H, "N_PntNod_SenseAturarRedib_x_clic", &P::N_PntNod_SenseAturarRedib_x_clic, -1, SENSE_MAXIM, 500),
    Long(H, "N_ArcPol_SenseAturarRedib_x_clic", &P::N_ArcPol_SenseAturarRedib_x_clic, -1, SENSE_MAXIM, 1000),
    Flag(H, "DibuixaObjectesComplexos", &P::DibuixaObjectesComplexos, 1),
    Flag(H, "GenerarImpressioAOrdinadorAbansDEnviarAImpressora",
         &P::GenerarImpressioAOrdinadorAbansDEnviarAImpressora, 0),
    Flag(H, "ImprimirRastersEnPaquetsPetits", &P::ImprimirRastersEnPaquetsPetits, 0),
    Unsigned(H, "MaxNVistesWMSSalvades", &P::MaxNVistesWMSSalvades, 350),
    Flag(H, "WMS_Tessellat", &P::WMS_Tessellat, 1),
    Flag(H, "UsaIEPerPeticionsOGC", &P::UsaIEPerPeticionsOGC, 0),
    Long(H, "TempsEsperaRespostaECWP", &P::TempsEsperaRespostaECWP, 1, 300, 7),

    Long(X, "TempsEsperaRespostaXarxa", &P::TempsEsperaRespostaXarxa, 1, 1800, 5),
    Long(X, "MaxReintents_1_Xarxa", &P::MaxReintents_1_Xarxa, 1, 32767, 10),
    Long(X, "MaxReintents_2_Xarxa", &P::MaxReintents_2_Xarxa, 1, 32767, 10),

    Byte(S, "CampsAmbMesuresEllipsoidals", &P::CampsAmbMesuresEllipsoidals, 0, 1, 1),
    Byte(S, "EstilLlinatge", &P::EstilLlinatge, 0, 255, 0),
    Flag(S, "ObrirResultatKSAaKeraXon", &P::ObrirResultatKSAaKeraXon, 1),

    Flag(C, "ObligatorietatNegreta", &P::ObligatorietatNegreta, 1),
    Byte(C, "TipusObligatorietat", &P::TipusObligatorietat, 0, 255, 0),

    Byte(D, "RefrescLlistaCapesSDO", &P::RefrescLlistaCapesSDO, 0, 1, 1),
};

// Reads one key into its field, passing the field's present value as the fallback. When several
// files are read in turn, a later file that lacks the key leaves the earlier value:
// MaxReintents_1_Xarxa starts at 10, becomes 4 from one file and stays 4 if the next does not name
// it.
void LlegeixClau(const char *fitxer, const CLAU_TIPUS &c, P *p)
{
    // Only the byte and long branches use these integer limits. The casts run for every kind,
    // though, so a real row's limits also have to fit in int32_t; their fraction is dropped here,
    // 0.5 becoming 0, without effect on the real branches.
    const int32_t minim = static_cast<int32_t>(c.minim), maxim = static_cast<int32_t>(c.maxim);
    switch (c.tipus)
    {
    case CLAU_BYTE:
        p->*c.u8 = static_cast<uint8_t>(LlegeixLongRangINI(fitxer, c.seccio, c.clau, minim, maxim, p->*c.u8));
        break;
    case CLAU_LONG:
        // Open at both ends means no limits, as for XCaixaCoord, where a negative position is
        // accepted. A key open at one end still takes the ranged reader: AmpleCaixaCoord runs from
        // 0 upwards.
        if (minim == INT32_MIN && maxim == SENSE_MAXIM)
            p->*c.i32 = LlegeixLongINI(fitxer, c.seccio, c.clau, p->*c.i32);
        else
            p->*c.i32 = LlegeixLongRangINI(fitxer, c.seccio, c.clau, minim, maxim, p->*c.i32);
        break;
    case CLAU_UNSIGNED:
        p->*c.u32 = LlegeixUnsignedLongINI(fitxer, c.seccio, c.clau, p->*c.u32);
        break;
    case CLAU_DOUBLE:
        p->*c.dbl = LlegeixDoubleINI(fitxer, c.seccio, c.clau, p->*c.dbl, 15);
        break;
    case CLAU_DOUBLE_RANG:
        p->*c.dbl = LlegeixDoubleRangINI(fitxer, c.seccio, c.clau, c.minim, c.maxim, p->*c.dbl, 15);
        break;
    case CLAU_COLOR:
        // The colour reader is given the address of the field and no separate fallback, so the
        // colour already in the record is what it finds there.
        LlegeixColorINI(c.seccio, c.clau, &(p->*c.u32), fitxer, false);
        break;
    }
}
} // namespace

// Goes through the whole table, so the rows of a section need not be adjacent; they are read in
// table order. A section name without rows reads nothing and gives no message. The record pointer
// is not checked for null.
void LlegeixClausTipusSeccio(const char *fitxer, const char *seccio, PARAMETRES_GENERALS *parametres)
{
    for (const CLAU_TIPUS &c : CLAUS)
        if (strcmp(c.seccio, seccio) == 0) LlegeixClau(fitxer, c, parametres);
}

// Writes the defaults without comparing them with the limits, so each row's default has to lie
// inside its own range. Fields with no row in CLAUS are left untouched and need their default from
// elsewhere.
void PosaDefectesClausTipus(PARAMETRES_GENERALS *p)
{
    for (const CLAU_TIPUS &c : CLAUS)
    {
        switch (c.tipus)
        {
        case CLAU_BYTE:
            p->*c.u8 = static_cast<uint8_t>(c.defecte);
            break;
        case CLAU_LONG:
            p->*c.i32 = static_cast<int32_t>(c.defecte);
            break;
        case CLAU_UNSIGNED:
        // Colours and plain unsigned numbers share the u32 pointer; a colour's default was already
        // packed into one number by Color.
        case CLAU_COLOR:
            p->*c.u32 = static_cast<uint32_t>(c.defecte);
            break;
        case CLAU_DOUBLE:
        case CLAU_DOUBLE_RANG:
            p->*c.dbl = c.defecte;
            break;
        }
    }
}
