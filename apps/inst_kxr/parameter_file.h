// The suite's parameter file "KeraXon.par": the merge of an earlier installation's settings into
// the fresh file, the five data folders proposed from an existing file, and the folder keys
// written after the copy.
#pragma once

#include <cstdint>
#include <string>

#define NOM_FITXER_PAR "KeraXon.par"
#define SECCIO_PAR "KeraXon"

// The folder buffers the setup program works on (MIDA_CAMI bytes each) and its mode (1 LAN
// client, 2 normal installation).
struct KX_DIRECTORIS_INSTALACIO
{
    uint8_t mode;
    char *dir_desti;
    char *dir_paletes_servidor;
    char *dir_simbols_servidor;
    char *dir_plantilles_servidor;
    char *dir_dades;
    char *img_dir;
    char *collec_dir;
    char *pal_dir;
    char *simbol_dir;
    char *plantilla_dir;
};

// Adds to the new parameter file the keys and sections that only the old one holds; keys that
// the new file has keep its values. 0.
int FusionaFitxersPar(const char *fitxer_vell, const char *fitxer_nou);
// Fills the maps and favourite-collections folders and, with the flag, the palette, symbol and
// template folders from the parameter file in DirDades or DirDesti, or from the defaults. 0.
int LlegeixDirectorisDadesPar(KX_DIRECTORIS_INSTALACIO *directoris, bool llegeix_recursos);
// 1 when an existing parameter file names the current maps folder as its "ImgDir", else 0.
int ComparaImgDirPar(const KX_DIRECTORIS_INSTALACIO *directoris);
// Writes the key into the configuration folder's parameter file, relative to that folder when
// both lie on the same drive, and writes the file out. 0.
int DesaDirectoriPar(const char *dir_configuracio, const char *directori, const char *clau);
// The value that DesaDirectoriPar writes for the folder: relative to the configuration folder
// where it can be, else absolute.
std::string DonaValorDirectoriPar(const char *dir_configuracio, const char *directori);
// Whether the configuration folder's parameter file already names the folder under the key, as
// DesaDirectoriPar would write it (without regard to case).
bool DirectoriParIgual(const char *dir_configuracio, const char *directori, const char *clau);
