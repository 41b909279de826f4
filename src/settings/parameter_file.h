// The suite's parameter file "KeraXon.par": the record of general settings that every program
// reads from it, its initialisation, release and copy, and the reader that fills it part by part
// from the common file and, under a corporate configuration, from the group's and the user's
// files (corporate_settings.h).
#pragma once

#include "general/memory_file.h"
#include "general/paths.h"
#include "settings/responsible_parties.h"

#include <cstddef>
#include <cstdint>

#define NOM_FITXER_PARAMETRES "KeraXon.par"
#define SECCIO_PARAMETRES_KERAXON "KeraXon"

#define MIDA_SIST_REF_PARAMETRES 80
#define MIDA_UNITATS_PARAMETRES 66
#define MIDA_TEXT_CURT_PARAMETRES 80
#define MIDA_TEXT_LLARG_PARAMETRES 512
#define MIDA_IDIOMA_MOSTRAR 4

// Parts of LlegeixFitxerParametres.
#define PART_PARAMETRES_TOTS 0
#define PART_PARAMETRES_LAST_BAT 1
#define PART_PARAMETRES_COLLECCIONS 2
#define PART_PARAMETRES_LAST_PS 3

// GestZoom.
#define GEST_ZOOM_KERAXON 0
#define GEST_ZOOM_WINDOWS 1

// Items of ParamInfoConsultaLocalitz, in the order of their words.
#define N_ITEMS_INFO_CONSULTA_LOCALITZ 10

struct PARAMETRES_GENERALS
{
    // [KeraXon]
    uint8_t MaxIni;
    uint8_t ColorFonsInit;
    char *ImgDir;       // heap; also the folder of the last map
    char *DirUltimMapa; // heap
    char PaginaHTM_AlternativaPresentacio[MIDA_CAMI];
    char *PalDir; // heap
    uint8_t PalExt;
    char *SimbolDir;    // heap
    char *PatroDir;     // heap
    char *PlantillaDir; // heap
    char PlantillaVerticUsuari[MIDA_CAMI];
    char PlantillaHoritzUsuari[MIDA_CAMI];
    uint8_t DigitsDecimals;
    uint8_t DigitsDecimalsLonLat;
    uint8_t DigitsDecimalsConsultEstad;
    uint8_t MostrarCoordenades;
    int32_t XCaixaCoord;
    int32_t YCaixaCoord;
    int32_t AmpleCaixaCoord;
    uint8_t MostrarCoordMapa;
    uint8_t MostrarCoordLonLat;
    uint8_t FormatLonLatGMS;
    uint8_t MostrarLlegenda;
    uint8_t MostrarBarraZoom;
    int32_t XBarraZoom;
    int32_t YBarraZoom;
    uint8_t MostrarBarraBotons;
    uint8_t MostrarIndColLleg;
    uint8_t RadiPnt;
    uint8_t MostrarIndEnllacCat;
    uint8_t PolTransparent;
    uint8_t UsarUltimColorPaletaComFlagValue;
    uint8_t RadiObjectesSenseAtribut;
    uint8_t GruixObjectesSenseAtribut;
    uint32_t ColorObjectesSenseAtribut;
    uint8_t MantenirSeriesCartografiquesEnKXM;
    uint8_t PreInfoBox;
    int32_t CaixaConLoc[4]; // left, top, width, height in pixels
    uint32_t ColorSeleccio;
    uint8_t RedibuixaDespresDeConsultaLocalit;
    uint8_t RedibAutomPrevisImpr;
    uint8_t InfoConsultaLocalitz[N_ITEMS_INFO_CONSULTA_LOCALITZ];
    uint8_t ComMostrarEnllacosTrencatsPerNODATA;
    uint8_t GestZoom;
    uint8_t AvisaErrorRed;
    uint8_t IgnorarCanvisAtributsHoraDataMida;
    uint8_t InformaRecarregaFitxersModif;
    int32_t JocCaracTXTPerDefecte;
    int32_t JocCaracDBFPerDefecte;
    uint8_t MarcaObjecteCopiat;
    uint8_t DefineixForatCreaPoligonOPregunta;
    int32_t PosicioDimensioLlegenda[4];
    uint8_t IgnorarMostrarLlegenda;
    int32_t NPassosEntreCopiesEnDigit;
    uint8_t MostrarBarraEinesDigit;
    uint8_t F3Continu;
    uint32_t ColorVertexFinal_F3Continu;
    uint32_t ColorVertexIntermedi_F3Continu;
    uint32_t ColorVertexNou_F3Continu;
    uint8_t Radi_F3Continu;
    uint8_t Gruix_F3Continu;
    uint8_t ExageraRadi_i_Gruix;
    uint8_t UsarTaulaUnica;
    uint8_t ConfirmacioSortirKeraXon;
    int32_t MinutsCicleTestDirector;
    double EscalaApagaObjectesSeleccionats;
    uint8_t BD_Documental;
    uint8_t TestIdGr;
    uint8_t ImprLlegMostraCapesNoVisib;
    uint8_t CaixaModernaTriaImpressora;
    uint8_t BarraBotonsEspecial;
    char **CollecDir; // heap array of heap texts
    uint32_t nCollecDir;
    char cfg_corporativa[MIDA_CAMI];
    char msg_queixa_grup[MIDA_TEXT_LLARG_PARAMETRES];
    char info_grup[MIDA_TEXT_LLARG_PARAMETRES];
    char path_log[MIDA_CAMI];

    // [Metrica]
    char RefSystem[MIDA_SIST_REF_PARAMETRES];
    char RefUnits[MIDA_UNITATS_PARAMETRES];
    uint8_t RefSystemConstruible; // a reference system can be built from RefSystem
    char RefSystemScreen[MIDA_SIST_REF_PARAMETRES];
    char RefUnitsScreen[MIDA_UNITATS_PARAMETRES];
    uint8_t RefSystemScreenConstruible;
    double conversor_longitud;
    char unitat_longitud[MIDA_UNITATS_PARAMETRES];
    double conversor_area;
    char unitat_area[MIDA_UNITATS_PARAMETRES];
    uint8_t TransformacioGeometriaAlVol;
    uint8_t MantenirVistaActualEnObrirNovaCapa;
    uint8_t CentraSeleccio;
    double PercentPantallaSeleccio;
    uint8_t ModeGestioZoom;
    uint8_t BarraEstatVisible;
    uint8_t MostrarBarresFinestraPintar;

    // [GPS]
    uint8_t PercentPantallaNOCentratGPS;
    double RadiSeguimentGPS;
    uint8_t TipusUnitatsRadiSeguimentGPS;

    // [Hardware]
    double TempsArrossegamentDinamicSegons;
    uint8_t ActivaArrossegamentDinamicDurantDigitalitzacio;
    double X_mm_Pantalla;
    int32_t MaxVertexsTargetaGrafica;
    int32_t MaxVertexsImpressora;
    int32_t N_Objectes_PntNod_EvitaNoRespon;
    int32_t N_Objectes_ArcPol_EvitaNoRespon;
    int32_t N_PntNod_SenseAturarRedib_x_clic;
    int32_t N_ArcPol_SenseAturarRedib_x_clic;
    uint8_t DibuixaObjectesComplexos;
    uint8_t GenerarImpressioAOrdinadorAbansDEnviarAImpressora;
    uint8_t ImprimirRastersEnPaquetsPetits;
    uint32_t MaxNVistesWMSSalvades;
    uint8_t WMS_Tessellat;
    uint8_t UsaIEPerPeticionsOGC;
    GESTIO_MEMORIA_FORMATS GestioMemoria;
    int32_t TempsEsperaRespostaECWP;

    // [Batch]
    char LastBatName[MIDA_CAMI];
    char LastPSName[MIDA_CAMI];

    // [Xarxa]
    int32_t TempsEsperaRespostaXarxa;
    int32_t MaxReintents_1_Xarxa;
    int32_t MaxReintents_2_Xarxa;

    // [KSA]
    uint8_t CampsAmbMesuresEllipsoidals;
    uint8_t VersioEnCrearREL; // 1, 3 ("4+DOC") or 4
    uint8_t EstilLlinatge;
    uint8_t ObrirResultatKSAaKeraXon;
    RESPONSABLE Organisme; // role 13 and nothing else when the file holds none

    // [CONFIG_METADATA]
    uint8_t ObligatorietatNegreta;
    uint8_t TipusObligatorietat;
    char PlantillaObligatoriUsu[MIDA_CAMI];
    char IdiomaMostrar[MIDA_IDIOMA_MOSTRAR];

    // [GEODATABASE]
    uint8_t RefrescLlistaCapesSDO;
};

// ColorFonsInit as read when the caller asked to keep the record's colour.
extern uint8_t COLOR_FONS_INIT_LLEGIT;

// Sets every default and allocates the folder texts. 1 done, 0 after message 264.
int IniciaParametresGenerals(PARAMETRES_GENERALS *parametres);
void AlliberaParametresGenerals(PARAMETRES_GENERALS *parametres);
// A deep copy into a destination that owns nothing. 0 done, 1 after message 264 (the
// destination then owns nothing).
int CopiaParametresGenerals(const PARAMETRES_GENERALS *font, PARAMETRES_GENERALS *desti);

// Sets FITXER_PARAMETRES to the auxiliary file of that name. 1 set, 0 failure.
int DonaCamiFitxerParametres(const char *nom, const char *directori_programa, const char *directori_usuari);
// Reads a part of the settings (PART_PARAMETRES_*) from `fitxer` or, when null, from
// "KeraXon.par" found in the working folder, under its own name or in the program folder.
// `codi_windows` is a version code of DonaVersioWindows. 1 read, 0 failure.
int LlegeixFitxerParametres(const char *fitxer, PARAMETRES_GENERALS *parametres, int part,
                            uint8_t mante_color, uint32_t codi_windows);

// The text form of a creation version ("1", "4+DOC", "4").
const char *DonaTextVersioEnCrearREL(uint8_t versio);

// Stored table mode of a GestioMemoriaTaules key value, and the key value of a stored mode.
int8_t ModeTaulesDeClau(uint32_t clau);
uint32_t ClauDeModeTaules(int8_t mode);

// Puts the process-wide modes and the colour copy back to their first state (tests).
void ReiniciaParametresGenerals();
