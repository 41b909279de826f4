/*
 * Builds the table of document types that the suite can register, one row per extension. Each row
 * joins a constant part from `kFiles` with a part worked out by `FilaVariable` from the row's
 * index, the program and data folders and the registry. `OmpleTipusDocument` copies both into heap
 * strings, then compares the row's program with the one that opens the extension today to propose
 * linking or keeping, and lastly composes the list of verbs. The row owns its strings until
 * `AlliberaTipusDocument` releases them.
 */
#include "inst_kxr/doc_types.h"

#include "inst_kxr/installation.h"

#include "general/associations.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const kModul = "..\\inst_kxr\\enllac";

// Null stays null, so a field that does not apply remains distinct from an empty text. When memory
// runs out the user is told and the field is null too, so readers of a row must accept null. The
// copy is released with free.
char *Copia(const char *text)
{
    if (!text) return nullptr;
    char *c = strdup(text);
    if (!c) MostraSenseMemoria();
    return c;
}

// A file of the program folder; an empty folder gives the bare name.
std::string FitxerPrograma(const char *dir_programa, const char *nom)
{
    std::string r = dir_programa ? dir_programa : "";
    // Either slash counts as a closing separator, so "C:\Kx\" and "C:\Kx" both give
    // "C:\Kx\do32.exe".
    if (!r.empty() && r.back() != '\\' && r.back() != '/') r += '\\';
    return r + nom;
}

// A program path as it goes into a command line: in double quotes when it holds a blank, so
// that a folder such as "C:\My Suite" names one program and not a program with arguments.
std::string Ordre(const std::string &programa)
{
    std::string r = programa;
    // A path that already opens with a quote is left alone, so quoting twice does no harm.
    if (r.find(' ') != std::string::npos && (r.empty() || r[0] != '"')) r = "\"" + r + "\"";
    return r;
}

// Classifies the row against the program that opens its extension today.
void ClassificaTipus(TIPUS_DOCUMENT *t)
{
    char actual[MIDA_CAMI] = "";
    char *arguments = nullptr;
    int hi_ha = DonaProgramaAssociat(actual, t->extensio, &arguments);
    free(arguments);
    if (hi_ha)
    {
        // The order matters: cutting at the first slash drops the switches, trimming removes the
        // blank left before them, and then the quotes go. "C:\Kx\do32.exe" /DT=D ends as the bare
        // path C:\Kx\do32.exe, which can be compared with the row's program.
        TallaCadenaAlCaracter(actual, '/');
        TreuBlancsExtrems(actual);
        TreuCometesDobles(actual);
    }
    if (!hi_ha || !actual[0] || !t->programa)
    {
        // Nothing opens the extension, or the row has no program to compare, so there is no
        // earlier program to keep and `programa_anterior` stays null.
        t->estat = ESTAT_ENLLACA | ESTAT_SENSE_MANTENIR;
        return;
    }
    char nom_actual[MIDA_CAMI], nom_propi[MIDA_CAMI];
    // File names without folders are compared first. They separate a foreign program from the same
    // program, and the full paths then tell this installation from another one.
    CopiaNomFitxerDeCami(nom_actual, sizeof nom_actual, actual);
    CopiaNomFitxerDeCami(nom_propi, sizeof nom_propi, t->programa);
    const char *e = t->extensio ? t->extensio : "";
    if (!KxIgualsSenseCas1252(nom_actual, nom_propi))
    {
        t->programa_anterior = Copia(actual);
        // A foreign program loses only the extensions kxz, kxm and rel by default; the others stay
        // with it. If paint.exe opens both, "rel" gets ESTAT_ENLLACA and "tif" gets ESTAT_MANTE.
        t->estat = (KxIgualsSenseCas1252(e, "kxz") || KxIgualsSenseCas1252(e, "kxm") ||
                    KxIgualsSenseCas1252(e, "rel"))
                       ? ESTAT_ENLLACA
                       : ESTAT_MANTE;
        return;
    }
    // The names are equal by now, so the Notepad test concerns rows whose own program is Notepad.
    // Their path is the bare "notepad.exe", which would differ from a registered
    // C:\Windows\notepad.exe although nothing needs keeping.
    if (KxIgualsSenseCas1252(actual, t->programa) || KxIgualsSenseCas1252(nom_actual, "notepad.exe"))
    {
        t->estat = ESTAT_ENLLACA | ESTAT_SENSE_MANTENIR;
        return;
    }
    // The same program in another folder: another installation of the suite.
    t->programa_anterior = Copia(actual);
    if (KxIgualsSenseCas1252(e, "kxz"))
        t->estat = ESTAT_ENLLACA | ESTAT_SENSE_NO_ENLLACAR;
    else if (KxIgualsSenseCas1252(nom_actual, "DO32.exe"))
    {
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, actual);
        // The folder of the other do32.exe decides: a result of 2 leaves the extension with that
        // installation, and any other result proposes linking it here.
        t->estat = ComprovaInstalacioExistent(carpeta, 0) == 2 ? ESTAT_MANTE : ESTAT_ENLLACA;
    }
    else
        t->estat = ESTAT_ENLLACA | ESTAT_SENSE_MANTENIR;
}

std::string LlistaVerbs(const TIPUS_DOCUMENT *t)
{
    // Opening comes first, then editing and printing if the flags ask for them, then the extra
    // verbs whose names are not null. The flags and verb names must be set before the call.
    std::string r = DonaTextMissatge(msg_inst_kxr::Verb_obrir);
    if (t->flags_registre & REG_TIPUS_EDITA)
    {
        char edita[256];
        // The text comes from a menu, so its mark is taken out before it is shown in a plain list.
        TreuMarcaMenu(edita, DonaTextMissatge(msg_general::T__Editar).c_str());
        r += std::string(", ") + edita;
    }
    if (t->flags_registre & REG_TIPUS_IMPRIMEIX) r += ", " + DonaTextMissatge(msg_inst_kxr::Verb_imprimir);
    if (t->nom_verb1) r += std::string(", ") + t->nom_verb1;
    if (t->nom_verb2) r += std::string(", ") + t->nom_verb2;
    return r;
}

// The fixed part of a row.
struct FILA_TAULA
{
    const char *extensio;
    // A message number, turned into text when the table is filled; this lets the rows stay
    // constant.
    uint16_t descripcio;
    const char *prog_id;
    int32_t index_icona;
    const char *recurs_icona;
    // Null for a type that has no MIME type.
    const char *tipus_mime;
    // The fixed flags; REG_TIPUS_SENSE_MIME is added while filling, according to the system.
    uint32_t flags_registre;
};

// The order of the rows is binding, because `FilaVariable` chooses programs and verbs by index: 0
// is kxm, 12 pnt, 25 dbf, 28 rel, 38 PAR and 41 mlc. Inserting or moving a row means adjusting the
// index ranges there as well.
const FILA_TAULA kFiles[N_TIPUS_DOCUMENT] = {
    {"kxm", msg_inst_kxr::Desc_tipus_kxm, "KeraXon.Mapa", 0, "ICON00MAP", "application/x-kxm", 0x107},
    {"kxz", msg_inst_kxr::Desc_tipus_kxz, "KeraXon.MapaComprimit", 1, "ICON01_KXR", "application/x-kxz",
     0x2105},
    {"kxzx", msg_inst_kxr::Desc_tipus_kxzx, "KeraXon.MapaComprimitX", 1, "ICON01_KXR", "application/x-kxzx",
     0x2105},
    {"img", msg_inst_kxr::Desc_tipus_img, "KeraXon.Raster", 2, "ICON02_RAS", nullptr, 0x105},
    {"jpeg", msg_inst_kxr::Desc_tipus_jpg, "KeraXon.RasterJPEG", 18, "ICON18_JPG", "image/jpeg", 0x105},
    {"jp2", msg_inst_kxr::Desc_tipus_jp2, "KeraXon.RasterJP2", 19, "ICON19_JP2", "image/jp2", 0x105},
    {"jpc", msg_inst_kxr::Desc_tipus_jpc, "KeraXon.RasterJPC", 19, "ICON19_JP2", "image/jpc", 0x105},
    {"j2c", msg_inst_kxr::Desc_tipus_j2c, "KeraXon.RasterJ2C", 19, "ICON19_JP2", "image/j2c", 0x105},
    {"sid", msg_inst_kxr::Desc_tipus_sid, "KeraXon.RasterSID", 20, "ICON20_SID", "image/sid", 0x105},
    {"ecw", msg_inst_kxr::Desc_tipus_ecw, "KeraXon.RasterECW", 21, "ICON21_ECW", "image/ecw", 0x105},
    {"tif", msg_inst_kxr::Desc_tipus_tif, "KeraXon.RasterTIF", 18, "ICON18_JPG", "image/tiff", 0x105},
    {"BMP", msg_inst_kxr::Desc_tipus_bmp, "KeraXon.RasterBMP", 2, "ICON02_RAS", "image/bmp", 0x105},
    {"pnt", msg_inst_kxr::Desc_tipus_pnt, "KeraXon.Punts", 3, "ICON03_PNT", nullptr, 0x107},
    {"arc", msg_inst_kxr::Desc_tipus_arc, "KeraXon.Arcs", 5, "ICON05_ARC", nullptr, 0x107},
    {"nod", msg_inst_kxr::Desc_tipus_nod, "KeraXon.Nodes", 4, "ICON04_NOD", nullptr, 0x105},
    {"pol", msg_inst_kxr::Desc_tipus_pol, "KeraXon.Poligons", 6, "ICON06_POL", nullptr, 0x105},
    {"vec", msg_inst_kxr::Desc_tipus_vec, "KeraXon.VectorASCII", 9, "ICON09_VEC", nullptr, 0x107},
    {"shp", msg_inst_kxr::Desc_tipus_shp, "KeraXon.VectorSHP", 16, "ICON16_SHP", nullptr, 0x107},
    {"gpx", msg_inst_kxr::Desc_tipus_gpx, "KeraXon.VectorGPX", 25, "ICON25_GPX", nullptr, 0x107},
    {"kml", msg_inst_kxr::Desc_tipus_kml, "KeraXon.VectorKML", 26, "ICON26_KML",
     "application/vnd.google-earth.kml+xml", 0x107},
    {"kmz", msg_inst_kxr::Desc_tipus_kmz, "KeraXon.VectorKMZ", 26, "ICON26_KML",
     "application/vnd.google-earth.kmz", 0x107},
    {"gml", msg_inst_kxr::Desc_tipus_gml, "KeraXon.VectorGML", 28, "ICON28_GML", "application/gml+xml",
     0x107},
    {"dxf", msg_inst_kxr::Desc_tipus_dxf, "KeraXon.VectorDXF", 17, "ICON17_DXF", nullptr, 0x107},
    {"dgn", msg_inst_kxr::Desc_tipus_dgn, "KeraXon.VectorDGN", 17, "ICON17_DXF", nullptr, 0x107},
    {"sds", msg_inst_kxr::Desc_tipus_sds, "KeraXon.VectorSDS", 27, "ICON27_SDS", nullptr, 0x107},
    {"dbf", msg_inst_kxr::Desc_tipus_dbf, "KeraXon.BasesDades", 0, "ICONKERAV", "application/x-dbf", 0x2101},
    {"MDB", msg_inst_kxr::Desc_tipus_mdb, "KeraXon.Access", 22, "ICON22_MDB", "application/msaccess", 0x101},
    {"DSN", msg_inst_kxr::Desc_tipus_dsn, "KeraXon.FontDeDades", 23, "ICON23_DSN", "text/plain", 0x101},
    {"rel", msg_inst_kxr::Desc_tipus_rel, "KeraXon.Relacions", 7, "ICON07_REL", "application/x-rel", 0x2101},
    {"doc", msg_inst_kxr::Desc_tipus_doc, "KeraXon.Documentacio.Rasters", 10, "ICON10_DOC",
     "application/x-rel", 0x101},
    {"dva", msg_inst_kxr::Desc_tipus_dva, "KeraXon.Documentacio.Arcs", 13, "ICON13_DVA", "application/x-rel",
     0x101},
    {"dvt", msg_inst_kxr::Desc_tipus_dvt, "KeraXon.Documentacio.Punts", 11, "ICON11_DVT", "application/x-rel",
     0x101},
    {"dvn", msg_inst_kxr::Desc_tipus_dvn, "KeraXon.Documentacio.Nodes", 12, "ICON12_DVN", "application/x-rel",
     0x101},
    {"dvp", msg_inst_kxr::Desc_tipus_dvp, "KeraXon.Documentacio.Poligons", 14, "ICON14_DVP",
     "application/x-rel", 0x101},
    {"dvc", msg_inst_kxr::Desc_tipus_dvc, "KeraXon.Documentacio.VectorsASCII", 15, "ICON15_DVC",
     "application/x-rel", 0x101},
    {"P25", msg_inst_kxr::Desc_tipus_p25, "KeraXon.Paletes.25", 8, "ICON08_DOC", "text/plain", 0x105},
    {"PAL", msg_inst_kxr::Desc_tipus_pal, "KeraXon.Paletes.256", 8, "ICON08_DOC", "text/plain", 0x105},
    {"P65", msg_inst_kxr::Desc_tipus_p65, "KeraXon.Paletes.65536", 8, "ICON08_DOC", "text/plain", 0x105},
    {"PAR", msg_inst_kxr::Desc_tipus_par, "KeraXon.Parametres", 0, "ICON00MAP", "text/plain", 0x105},
    {"KXC", msg_inst_kxr::Desc_tipus_kxc, "KeraXon.Calcul", 24, "ICON24_KXC", "text/plain", 0x107},
    {"MRC", msg_inst_kxr::Desc_tipus_mrc, "KeraXon.Reclassificacio", 24, "ICON24_KXC", "text/plain", 0x105},
    {"mlc", msg_inst_kxr::Desc_tipus_mlc, "KeraXon.CatalogueMLC", 1, "ICON01_KXR", nullptr, 0x107},
};

// What varies with the folders and the registry: program, short name, icon file, switches, edit
// program and the extra verbs (an empty command means no verb).
struct FILA_VARIABLE
{
    std::string programa, nom_curt, opcions, programa_edicio;
    std::string nom_verb1, ordre_verb1, nom_verb2, ordre_verb2;
    std::string fitxer_icona;
    // These tell a text that was set from one that does not apply; when false, the field reaches
    // the row as null and not as an empty string.
    bool te_icona = false, te_opcions = false, te_edicio = false;
    int32_t index_icona = 0;
};

// The command of the program that opens "xls", with its arguments, or the empty text.
std::string OrdreExcel()
{
    char programa[MIDA_CAMI] = "";
    char *arguments = nullptr;
    std::string r;
    if (DonaProgramaAssociat(programa, "xls", &arguments) && programa[0])
    {
        r = Ordre(programa);
        // The program is quoted before its arguments are added, so the quotes enclose the path
        // alone.
        if (arguments && *arguments) r += std::string(" ") + arguments;
    }
    free(arguments);
    return r;
}

// The icon of the INI type, else of the TXT type, else Notepad's first one.
void IconaTipusIni(FILA_VARIABLE &v)
{
    char fitxer[MIDA_CAMI] = "";
    int index = 0;
    // TXT is asked only when INI has no icon, so the file and index come from the same successful
    // lookup.
    if (DonaIconaAssociada(fitxer, &index, "INI") || DonaIconaAssociada(fitxer, &index, "TXT"))
    {
        v.fitxer_icona = fitxer;
        v.index_icona = index;
    }
    else
    {
        v.fitxer_icona = "notepad.exe";
        v.index_icona = 0;
    }
    v.te_icona = true;
}

FILA_VARIABLE FilaVariable(int i, const FILA_TAULA &f, const char *nom_curt, const char *pf,
                           const std::string &dt)
{
    FILA_VARIABLE v;
    // The paths are kept without quotes, since the row's program is later compared as a path;
    // `Ordre` quotes them only where they enter a command line.
    const std::string do32 = FitxerPrograma(pf, "do32.exe");
    const std::string dode = FitxerPrograma(pf, "DoDE.exe");
    const std::string metadades_ordre = Ordre(dode) + " %1 " + dt;
    const std::string punts_taula_ordre = Ordre(do32) + " %1 " + dt;
    // The index of the fixed row holds unless `IconaTipusIni` replaces it together with the icon
    // file.
    v.index_icona = f.index_icona;
    // Rows 0 to 24 and row 41 open with do32.exe. They set no icon file, so that field of the row
    // is null.
    if (i <= 24 || i == 41)
    {
        v.programa = do32;
        v.nom_curt = nom_curt ? nom_curt : "";
        v.opcions = dt;
        v.te_opcions = true;
        // The map is edited as text in Notepad. Rows 12, 13 and 16 to 24 are edited by do32.exe
        // with a switch, while 14 and 15 (nod and pol) get no edit program.
        if (i == 0)
            v.programa_edicio = "notepad.exe", v.te_edicio = true;
        else if (i == 12 || i == 13 || (i >= 16 && i <= 24))
            v.programa_edicio = Ordre(do32) + " /DIGITALITZAR", v.te_edicio = true;
    }
    else if (i <= 27)
    {
        v.programa = FitxerPrograma(pf, "KeraV.exe");
        v.nom_curt = DonaTextMissatge(msg_inst_kxr::Nom_keravista);
        // Row 25 (dbf) goes without an icon file; MDB and DSN take theirs from do32.exe, at the
        // index in their fixed rows.
        if (i != 25) v.fitxer_icona = do32, v.te_icona = true;
    }
    else if (i <= 34)
    {
        v.programa = dode;
        v.nom_curt = "DoDE";
        v.fitxer_icona = do32, v.te_icona = true;
        v.opcions = dt;
        v.te_opcions = true;
    }
    else if (i == 39)
    {
        v.programa = FitxerPrograma(pf, "zadozovu.exe");
        v.nom_curt = DonaTextMissatge(msg_inst_kxr::Nom_calculadora);
        v.fitxer_icona = do32, v.te_icona = true;
        // The blank that ends `dt` keeps the two switches apart: /DT=D:\Dades /FITXERACALCULAR=.
        v.opcions = dt + " /FITXERACALCULAR=";
        v.te_opcions = true;
        v.programa_edicio = "notepad.exe", v.te_edicio = true;
    }
    else
    {
        // Rows 35 to 38 and 40 come here. The bare name leaves it to the system to find Notepad.
        v.programa = "notepad.exe";
        v.nom_curt = DonaTextMissatge(msg_inst_kxr::Nom_bloc_notes);
        if (i == 38)
            IconaTipusIni(v);
        else
            v.fitxer_icona = do32, v.te_icona = true;
    }

    // Extra verbs.
    if (i == 0)
    {
        v.nom_verb1 = DonaTextMissatge(msg_inst_kxr::Verb_comprimir);
        // The quotes around %1 keep a document path with blanks as one argument.
        v.ordre_verb1 = Ordre(FitxerPrograma(pf, "wkxz.exe")) + " /FITXERACOMPRIMIR=\"%1\"";
    }
    else if (i == 1 || i == 2)
    {
        v.nom_verb1 = DonaTextMissatge(msg_inst_kxr::Verb_descomprimir);
        v.ordre_verb1 = Ordre(FitxerPrograma(pf, "wkxz.exe")) + " /FITXERADESCOMPRIMIR=\"%1\"";
    }
    else if ((i >= 3 && i <= 9) || i == 11 || (i >= 17 && i <= 24))
    {
        // Most raster and vector types get the metadata verb alone. Rows 10 and 35 to 40 match no
        // branch here and carry no extra verb.
        v.nom_verb1 = DonaTextMissatge(msg_general::T_Metadades);
        v.ordre_verb1 = metadades_ordre;
    }
    else if (i >= 12 && i <= 16)
    {
        v.nom_verb1 = DonaTextMissatge(msg_general::T_Metadades);
        v.ordre_verb1 = metadades_ordre;
        v.nom_verb2 = DonaTextMissatge(msg_inst_kxr::Verb_editar_atributs);
        v.ordre_verb2 = Ordre(do32) + " /EDITARATRIBUTS";
    }
    else if (i == 25)
    {
        std::string excel = OrdreExcel();
        // Without a program for "xls" the first verb stays empty while the second is still set, so
        // a row can have verb 2 and no verb 1.
        if (!excel.empty())
        {
            v.nom_verb1 = DonaTextMissatge(msg_inst_kxr::Verb_obrir_amb) + " Excel";
            v.ordre_verb1 = excel + " %1";
        }
        v.nom_verb2 = DonaTextMissatge(msg_inst_kxr::Verb_obrir_punts_taula);
        v.ordre_verb2 = punts_taula_ordre;
    }
    else if (i == 26)
    {
        v.nom_verb1 = DonaTextMissatge(msg_inst_kxr::Verb_obrir_punts_taula);
        v.ordre_verb1 = punts_taula_ordre;
    }
    else if (i == 27)
    {
        v.nom_verb1 = DonaTextMissatge(msg_inst_kxr::Verb_obrir_amb) + " " +
                      DonaTextMissatge(msg_inst_kxr::Nom_bloc_notes);
        v.ordre_verb1 = "notepad.exe %1";
        v.nom_verb2 = DonaTextMissatge(msg_inst_kxr::Verb_obrir_punts_taula);
        v.ordre_verb2 = punts_taula_ordre;
    }
    else if (i >= 28 && i <= 34)
    {
        v.nom_verb1 = DonaTextMissatge(msg_inst_kxr::Verb_exportar_html);
        v.ordre_verb1 = Ordre(dode) + " \"%1\" /H";
    }
    // Row 41 ("mlc") has no settled command for its export verb: it gets none.
    return v;
}

const char *TextSi(bool hi_es, const std::string &text)
{
    // The pointer looks into `text` and lives no longer than it does, so it must be copied before
    // the string goes away.
    return hi_es ? text.c_str() : nullptr;
}
} // namespace

int OmpleTipusDocument(TIPUS_DOCUMENT *t, const char *extensio, const char *programa, const char *nom_curt,
                       const char *descripcio, uint32_t flags_registre, const char *ordre_verb1,
                       const char *nom_verb1, const char *ordre_verb2, const char *nom_verb2,
                       const char *prog_id, const char *fitxer_icona, int32_t index_icona,
                       const char *recurs_icona, const char *tipus_mime, const char *opcions,
                       const char *programa_edicio)
{
    if (!t) return 0;
    // Clearing does not release anything, so the row must be new or already freed; strings it
    // still held would be lost.
    memset(t, 0, sizeof *t);
    t->extensio = Copia(extensio);
    t->descripcio = Copia(descripcio);
    t->programa = Copia(programa);
    t->nom_curt = Copia(nom_curt);
    t->flags_registre = flags_registre;
    t->prog_id = Copia(prog_id);
    t->fitxer_icona = Copia(fitxer_icona);
    t->index_icona = index_icona;
    t->recurs_icona = Copia(recurs_icona);
    t->tipus_mime = Copia(tipus_mime);
    t->opcions = Copia(opcions);
    t->programa_edicio = Copia(programa_edicio);
    t->ordre_verb1 = Copia(ordre_verb1);
    t->nom_verb1 = Copia(nom_verb1);
    t->ordre_verb2 = Copia(ordre_verb2);
    t->nom_verb2 = Copia(nom_verb2);

    char ordre_usuari[MIDA_CAMI] = "";
    // Only the success of the lookup matters: it records that the user has made a choice of their
    // own for this extension. The command itself is not used.
    if (t->extensio && DonaProgramaAssociatUsuari(ordre_usuari, t->extensio, nullptr))
        t->flags_associacio |= ENLLAC_USUARI_TRIA;
    t->flags_associacio |= ENLLAC_DESA_ANTERIOR;
    // Needs the extension and program copied above, and fills `estat` and `programa_anterior`.
    // Without an extension the state stays 0.
    if (t->extensio) ClassificaTipus(t);
    t->llista_verbs = Copia(LlistaVerbs(t).c_str());
    return 0;
}

void AlliberaTipusDocument(TIPUS_DOCUMENT *t)
{
    if (!t) return;
    // Must name each string the row owns: a new field filled with `Copia` or by the classification
    // has to be added here or it leaks.
    char **textos[] = {&t->extensio,     &t->descripcio,  &t->programa,  &t->programa_anterior,
                       &t->llista_verbs, &t->nom_curt,    &t->prog_id,   &t->fitxer_icona,
                       &t->recurs_icona, &t->tipus_mime,  &t->opcions,   &t->programa_edicio,
                       &t->nom_verb1,    &t->ordre_verb1, &t->nom_verb2, &t->ordre_verb2};
    for (char **p : textos)
    {
        free(*p);
        *p = nullptr;
    }
    // Clears the numbers and flags as well, so the row can be filled again and a second release
    // finds only null pointers.
    memset(t, 0, sizeof *t);
}

void AlliberaTaulaTipusDocument(TAULA_TIPUS_DOCUMENT *taula)
{
    if (!taula) return;
    // Releases what the rows own; the table itself still belongs to the caller.
    for (TIPUS_DOCUMENT &t : taula->tipus)
        AlliberaTipusDocument(&t);
}

int OmpleTaulaTipusDocument(TAULA_TIPUS_DOCUMENT *taula, const char *nom_curt, const char *dir_programa,
                            const char *dir_dades, uint32_t es_win32)
{
    if (!taula) return 1;
    // "/DT=" and the data folder, quoted when it holds a blank, then one blank.
    char dades[MIDA_CAMI];
    // Two bytes are held back for the pair of quotes that the next call may add.
    CopiaCadenaLimitada(dades, dir_dades ? dir_dades : "", sizeof dades - 2);
    PosaCometesSiCal(dades);
    const std::string dt = std::string("/DT=") + dades + " ";

    int n = 0;
    for (int i = 0; i < N_TIPUS_DOCUMENT; ++i)
    {
        const FILA_TAULA &f = kFiles[i];
        // This copy must outlive the call below, because `TextSi` passes pointers into its
        // strings.
        FILA_VARIABLE v = FilaVariable(i, f, nom_curt, dir_programa, dt);
        uint32_t flags = f.flags_registre | (es_win32 ? 0u : REG_TIPUS_SENSE_MIME);
        // Name and command of a verb both depend on the command being set, so they are null
        // together. For dbf without Excel, both parts of verb 1 are null.
        OmpleTipusDocument(
            &taula->tipus[i], f.extensio, v.programa.c_str(), v.nom_curt.c_str(),
            DonaTextMissatge(f.descripcio).c_str(), flags, TextSi(!v.ordre_verb1.empty(), v.ordre_verb1),
            TextSi(!v.ordre_verb1.empty(), v.nom_verb1), TextSi(!v.ordre_verb2.empty(), v.ordre_verb2),
            TextSi(!v.ordre_verb2.empty(), v.nom_verb2), f.prog_id, TextSi(v.te_icona, v.fitxer_icona),
            v.index_icona, f.recurs_icona, f.tipus_mime, TextSi(v.te_opcions, v.opcions),
            TextSi(v.te_edicio, v.programa_edicio));
        ++n;
    }
    if (n != N_TIPUS_DOCUMENT)
    {
        ErrorIntern(__LINE__, kModul);
        return 1;
    }
    return 0;
}
