/*
 * Lists a data file together with the companion files it needs, in a dependency list where each
 * companion hangs from the index of the file that brought it in. The gatherers for data files open
 * with IniciaGestor, which lists the file or, when it is there already, only links it to the new
 * parent and ends the work. Their companions follow, with calls chained along the data: polygons
 * lead to their arcs, and arcs to their nodes. Names go into the list as references, while files
 * are opened and tested at the place the list's location table gives for them.
 * InstallaGestorsDependenciesKXZ puts the gatherers in the dispatch table.
 */
#include "kxz/gather_companions.h"

#include "kxz/gather_maps.h"
#include "kxz/gather_metadata.h"
#include "kxz/references.h"
#include "kxz/table_scan.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "win32/codepages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "rel/rel_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
// The colon counts too, so that in "C:roads.arc" the name begins after the drive.
bool EsSeparador(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// A null from DonaExtensio becomes an empty string, since a std::string must not be built from a
// null pointer.
std::string ExtensioDe(const char *cami)
{
    char ext[16];
    return DonaExtensio(ext, sizeof ext, cami) ? std::string(ext) : std::string();
}

// The extensions are given without their dot. A path with no extension yields "", which matches
// none of the lists passed here.
bool ExtensioEntre(const char *cami, std::initializer_list<const char *> extensions)
{
    const std::string ext = ExtensioDe(cami);
    for (const char *e : extensions)
        if (KxIgualsSenseCas1252(e, ext.c_str())) return true;
    return false;
}

// The steps every gatherer opens with. 0 go on (the file listed at *index), 1 failure, 2 done
// (it was listed already).
int IniciaGestor(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus,
                 std::initializer_list<const char *> extensions, bool certificat, int32_t *index)
{
    *index = CercaFitxerLlistaDependencies(llista, cami);
    // Only the new link is added. The companions were gathered when the file was first listed, so
    // stopping here avoids listing them twice and also ends any circle of references.
    if (*index >= 0)
    {
        AfegeixDependencia(llista, pare, *index, tipus);
        return 2;
    }
    // Tested before anything is added, so a file of the wrong kind leaves the list as it was.
    if (!ExtensioEntre(cami, extensions))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, cami);
        return 1;
    }
    if (ComprovaExisteixFitxerLlista(llista, cami) != 0) return 1;
    *index = AfegeixFitxerLlistaDependencies(llista, cami, pare, tipus);
    // A negative index means the file could not be listed, and nothing may be hung from it.
    if (*index < 0) return 1;
    // The certificate hangs from the file itself, not from the file's parent.
    if (certificat && AfegeixCertificatLlista(llista, cami, *index) != 0) return 1;
    return 0;
}

// An optional companion: listed when it exists, silently skipped when not. 0, 1 list lost.
int AfegeixOpcional(LLISTA_DEPENDENCIES *llista, const std::string &nom, int32_t pare, uint32_t tipus)
{
    if (!ExisteixFitxerLlista(llista, nom.c_str())) return 0;
    return AfegeixFitxerLlistaDependencies(llista, nom.c_str(), pare, tipus) < 0 ? 1 : 0;
}

// A required companion: "Cannot open" and 1 when it is missing.
int AfegeixObligat(LLISTA_DEPENDENCIES *llista, const std::string &nom, int32_t pare, uint32_t tipus)
{
    if (ComprovaExisteixFitxerLlista(llista, nom.c_str()) != 0) return 1;
    return AfegeixFitxerLlistaDependencies(llista, nom.c_str(), pare, tipus) < 0 ? 1 : 0;
}

// The suffixes carry their own dot, as they are simply appended to the stem. Missing files are
// passed over; only a failure to list one stops the loop.
int AfegeixOpcionals(LLISTA_DEPENDENCIES *llista, const std::string &arrel, std::initializer_list<const char *> sufixos,
                     int32_t pare, uint32_t tipus)
{
    for (const char *s : sufixos)
        if (AfegeixOpcional(llista, arrel + s, pare, tipus) != 0) return 1;
    return 0;
}

// The ".rel" of a raster: found among the unpacked files when reading through a location
// table, else named after the data file.
std::string RelDeRaster(const LLISTA_DEPENDENCIES *llista, const char *cami)
{
    // Either way the name may come back empty; EsMetaDades4 and AfegeixRelOpcional test for that
    // before they use it.
    if (llista->Ubicacions) return DonaRelDeFitxerDades(cami, llista->Ubicacions);
    return DonaNomFitxerRel(cami, nullptr, false);
}

// An empty name or an unreadable file counts as "not REL 4", which sends the callers to the old
// documentation file instead. The version is read from the file's real place, not from the name in
// the list.
bool EsMetaDades4(const LLISTA_DEPENDENCIES *llista, const std::string &rel)
{
    if (rel.empty()) return false;
    const std::string ubicacio = DonaUbicacioLlista(llista, rel.c_str());
    if (ComprovaAccesFitxer(ubicacio.c_str(), 4) != 0) return false;
    return EsVersMetaDadesAlmenys4(ubicacio.c_str()) != 0;
}

// The ".rel" of an image other than IMG, gathered only when it exists.
int AfegeixRelOpcional(LLISTA_DEPENDENCIES *llista, const std::string &rel, int32_t pare)
{
    if (rel.empty() || !ExisteixFitxerLlista(llista, rel.c_str())) return 0;
    return AfegeixRELIDependencies(llista, rel.c_str(), pare, TIPUS_DEP_REL_MULTIBANDA);
}

// Points, arcs, nodes and polygons: the table with the hyperlink fields its ".rel" declares, the
// ".rel", and the old documentation file when the ".rel" is not REL 4. `*doc_llistat` tells
// whether that documentation file was listed.
int AfegeixCompanysVector(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t index, char lletra,
                          const char *extensio_doc, bool *doc_llistat)
{
    *doc_llistat = false;
    // With "C:\map\roads.arc" and the letter 'A' the stem is "C:\map\roads", the table
    // "C:\map\roadsA.dbf" and the metadata "C:\map\roadsA.rel". The documentation file takes no
    // letter: "C:\map\roads.dva".
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    const std::string taula = arrel + lletra + ".dbf";
    const std::string rel = arrel + lletra + ".rel";
    LLISTA_CAMPS camps{};
    // The hyperlink fields have to be known before the table is gathered, because AfegeixTaulaDBF
    // receives them as an argument.
    int r = DonaCampsHipervincleTaula("TAULA_PRINCIPAL", nullptr, 0, &camps, rel.c_str(), taula.c_str(), llista);
    if (r == 0) r = AfegeixTaulaDBF(llista, taula.c_str(), nullptr, &camps, index, TIPUS_DEP_TAULA_PRINCIPAL);
    // Released before the result is looked at, so that the failure path frees the fields as well.
    AlliberaLlistaCamps(&camps);
    // A list without its Noms is treated as lost even when the calls returned 0.
    if (r != 0 || !llista->Noms) return 1;
    if (AfegeixRELIDependencies(llista, rel.c_str(), index, TIPUS_DEP_REL_METADADES_SIMBOLITZACIO) != 0) return 1;
    // Success with `*doc_llistat` still false: AfegeixFitxerArcs then skips the ".dva" check, and
    // AfegeixFitxerPoligons does not look for an arc file.
    if (EsMetaDades4(llista, rel)) return 0;
    if (AfegeixObligat(llista, arrel + extensio_doc, index, TIPUS_DEP_DOCUMENTACIO) != 0) return 1;
    *doc_llistat = true;
    return 0;
}

// When the conversion table has no function in this slot, the text comes back unchanged.
char *HookTextAIntern(char *text)
{
    auto f = TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text;
    return f ? f(text) : text;
}

// The files are opened in binary mode, so a line read from them can end in "\r\n"; both characters
// go, and "roads.arc\r\n" becomes "roads.arc".
void TreuFinalLinia(char *linia)
{
    size_t n = strlen(linia);
    while (n > 0 && (linia[n - 1] == '\n' || linia[n - 1] == '\r'))
        linia[--n] = '\0';
}
} // namespace

// Dropping the tail of a long line makes the next call start at a real line start. With `mida`
// 255, a line of 300 characters gives its first 254, and the other 46 and the line end are read
// and thrown away.
bool LlegeixLiniaLimitada(FILE *f, char *linia, size_t mida)
{
    if (!fgets(linia, static_cast<int>(mida), f)) return false;
    const size_t n = strlen(linia);
    // The test of `n` keeps the index from going below zero when the line begins with a null byte.
    // A last line without a line end also enters here, meets the end of the file at once and is
    // still returned.
    if (n > 0 && linia[n - 1] != '\n')
    {
        // An int, not a char, so that EOF stays distinct from the byte 0xFF.
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n')
        {
        }
    }
    return true;
}

// The dot is looked for only after the last separator, so "C:\maps.old\roads" is returned whole,
// while "C:\maps\a.b.img" gives "C:\maps\a.b".
std::string DonaArrelFitxerKXZ(const char *cami)
{
    const char *nom = cami;
    for (const char *p = cami; *p; ++p)
        if (EsSeparador(*p)) nom = p + 1;
    const char *punt = strrchr(nom, '.');
    return punt ? std::string(cami, static_cast<size_t>(punt - cami)) : std::string(cami);
}

// DonaUbicacioFitxer takes a writable buffer, hence the copy. Its result is made into a string of
// its own while that copy is still alive. A null list means no location table.
std::string DonaUbicacioLlista(const LLISTA_DEPENDENCIES *llista, const char *nom)
{
    std::string copia = nom;
    return DonaUbicacioFitxer(copia.data(), llista ? llista->Ubicacions : nullptr);
}

// Mode 4 asks for read access, so a file that is there but cannot be read counts as missing.
bool ExisteixFitxerLlista(const LLISTA_DEPENDENCIES *llista, const char *nom)
{
    return ComprovaAccesFitxer(DonaUbicacioLlista(llista, nom).c_str(), 4) == 0;
}

// The last character can be replaced only because the extension is known not to be empty:
// "roads.arc" gives "roads.arK" and "photo.tiff" gives "photo.tifK".
int AfegeixCertificatLlista(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare)
{
    if (!llista->Ubicacions || ExtensioDe(cami).empty()) return 0;
    std::string certificat = cami;
    certificat.back() = 'K';
    return AfegeixOpcional(llista, certificat, pare, TIPUS_DEP_CERTIFICACIO);
}

// The two kinds of metadata exclude each other: with a REL 4 file the ".doc" is not looked for,
// and without one the ".doc" is required, so its absence fails the whole gathering.
int AfegeixRasterIMG(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"img"}, true, &index);
    // Result 2, listed already, is a success for the caller; the other gatherers map it in the
    // same way.
    if (r != 0) return r == 2 ? 0 : 1;
    const std::string rel = RelDeRaster(llista, cami);
    if (!EsMetaDades4(llista, rel))
        return AfegeixObligat(llista, DonaArrelFitxerKXZ(cami) + ".doc", index, TIPUS_DEP_DOCUMENTACIO);
    return AfegeixRELIDependencies(llista, rel.c_str(), index, TIPUS_DEP_REL_MULTIBANDA);
}

// Also serves the MrSID and JPEG 2000 extensions. The metadata and the world files are optional,
// so an image alone is accepted; the extension only decides which world file names are tried.
int AfegeixImatgeJPEG(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"jpg", "jpeg", "sid", "jp2", "jpc", "j2c"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    if (AfegeixRelOpcional(llista, RelDeRaster(llista, cami), index) != 0) return 1;
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    const std::string ext = ExtensioDe(cami);
    if (KxIgualsSenseCas1252(ext.c_str(), "jpg") || KxIgualsSenseCas1252(ext.c_str(), "jpeg"))
        return AfegeixOpcionals(llista, arrel, {".jgw", ".jpgw"}, index, TIPUS_DEP_WORLD_FILE);
    if (KxIgualsSenseCas1252(ext.c_str(), "sid"))
        return AfegeixOpcionals(llista, arrel, {".sdw", ".sidw"}, index, TIPUS_DEP_WORLD_FILE);
    // What remains here is "jp2", "jpc" and "j2c", since IniciaGestor has refused any other
    // extension.
    return AfegeixOpcionals(llista, arrel, {".j2w", ".jxw", ".jfw"}, index, TIPUS_DEP_WORLD_FILE);
}

int AfegeixImatgeBMP(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"bmp", "rle", "dib"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    // The name is always the stem plus "B.rel", with or without a location table, unlike the other
    // images, which go through RelDeRaster.
    if (AfegeixRelOpcional(llista, arrel + "B.rel", index) != 0) return 1;
    return AfegeixOpcionals(llista, arrel, {".bpw", ".bmpw"}, index, TIPUS_DEP_WORLD_FILE);
}

int AfegeixImatgeTIFF(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"tif", "tiff"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    if (AfegeixRelOpcional(llista, RelDeRaster(llista, cami), index) != 0) return 1;
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    // These suffixes replace the image's extension: "photo.tif" looks for "photo.tfw" and
    // "photo.xml", not "photo.tif.xml".
    if (AfegeixOpcionals(llista, arrel, {".tfw", ".tifw", ".hdr"}, index, TIPUS_DEP_WORLD_FILE) != 0 ||
        AfegeixOpcional(llista, arrel + ".xml", index, TIPUS_DEP_METADADES) != 0)
        return 1;
    return AfegeixOpcional(llista, arrel + ".sld", index, TIPUS_DEP_TAULA_SIMBOLITZACIO);
}

int AfegeixVectorVEC(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"vec"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    return AfegeixObligat(llista, DonaArrelFitxerKXZ(cami) + ".dvc", index, TIPUS_DEP_DOCUMENTACIO);
}

int AfegeixFitxerPunts(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"pnt"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    bool doc;
    // `doc` is only there to satisfy the call; points have no further step that depends on it.
    return AfegeixCompanysVector(llista, cami, index, 'T', ".dvt", &doc);
}

int AfegeixFitxerNodes(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"nod"}, false, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    bool doc;
    return AfegeixCompanysVector(llista, cami, index, 'N', ".dvn", &doc);
}

// The node file is required: AfegeixFitxerNodes fails when it is missing, and the arcs fail with
// it.
int AfegeixFitxerArcs(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"arc"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    bool doc;
    if (AfegeixCompanysVector(llista, cami, index, 'A', ".dva", &doc) != 0) return 1;
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    // Checked only when the ".dva" was listed, that is, without REL 4. The check reports a
    // malformed block by itself, and its result does not stop the gathering.
    if (doc) ComprovaCiclatsDVA(DonaUbicacioLlista(llista, (arrel + ".dva").c_str()).c_str());
    return AfegeixFitxerNodes(llista, (arrel + ".nod").c_str(), index, TIPUS_DEP_NODE_D_ARC);
}

int AfegeixFitxerPoligons(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"pol"}, false, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    bool doc;
    if (AfegeixCompanysVector(llista, cami, index, 'P', ".dvp", &doc) != 0) return 1;
    if (!doc) return 0; // REL 4: "P.rel" named its arc file
    char arcs[MIDA_CAMI];
    // The buffer must hold MIDA_CAMI bytes, the size DonaFontArcsPoligons writes up to.
    if (!DonaFontArcsPoligons(arcs, cami, llista->Ubicacions)) return 1;
    return AfegeixFitxerArcs(llista, arcs, index, TIPUS_DEP_ARC_DE_POLIGON);
}

int AfegeixShapefile(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"shp"}, true, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    // No hyperlink fields are passed, as a shapefile has no ".rel" read here to declare them.
    if (AfegeixTaulaDBF(llista, (arrel + ".dbf").c_str(), nullptr, nullptr, index, TIPUS_DEP_TAULA_PRINCIPAL) != 0 ||
        !llista->Noms)
        return 1;
    if (AfegeixObligat(llista, arrel + ".shx", index, TIPUS_DEP_FITXER_INDEX) != 0 ||
        AfegeixOpcionals(llista, arrel, {".sbn", ".sbx"}, index, TIPUS_DEP_ALTRES) != 0 ||
        AfegeixOpcional(llista, arrel + ".prj", index, TIPUS_DEP_FITXER_PROJECCIO) != 0)
        return 1;
    // Appended to the full name, so "roads.shp" looks for "roads.shp.xml", not "roads.xml".
    return AfegeixOpcional(llista, std::string(cami) + ".xml", index, TIPUS_DEP_METADADES);
}

int AfegeixFitxerGML(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t index;
    const int r = IniciaGestor(llista, cami, pare, tipus, {"gml"}, false, &index);
    if (r != 0) return r == 2 ? 0 : 1;
    const std::string arrel = DonaArrelFitxerKXZ(cami);
    if (AfegeixOpcionals(llista, arrel, {".sld", ".xml"}, index, TIPUS_DEP_FITXER_PROJECCIO) != 0) return 1;
    return AfegeixOpcional(llista, arrel + ".xsd", index, TIPUS_DEP_CERTIFICACIO);
}

// Does not pass through IniciaGestor: it makes no search of its own for an earlier listing and no
// existence test on the program.
int AfegeixAplicacio(LLISTA_DEPENDENCIES *llista, const char *exe, int32_t pare, uint32_t tipus)
{
    if (!ExtensioEntre(exe, {"exe"}))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, exe);
        return 1;
    }
    const int32_t index = AfegeixFitxerLlistaDependencies(llista, exe, pare, tipus);
    if (index < 0 || AfegeixCertificatLlista(llista, exe, index) != 0) return 1;
    const std::string cami = exe;
    // Cutting three characters is right only because the extension was checked to be "exe" above:
    // "C:\app\kx.exe" with "dst" gives "C:\app\kx.dst".
    auto amb = [&](const char *ext) { return cami.substr(0, cami.size() - 3) + ext; };
    // Lists a name without looking for the file first; where a test is wanted it stands before the
    // call.
    auto llista_nom = [&](const std::string &nom, uint32_t t) {
        return AfegeixFitxerLlistaDependencies(llista, nom.c_str(), index, t) < 0 ? 1 : 0;
    };

    std::string dst = amb("dst");
    if (!ExisteixFitxerLlista(llista, dst.c_str()))
    {
        // The message tables of a program kept in an "NT" folder lie one folder up.
        const size_t sep = dst.find_last_of('\\');
        // For "C:\app\NT\kx.dst" the last backslash is at 9, the three characters from 6 are
        // "\NT", and removing them leaves "C:\app\kx.dst". The test that `sep` is at least 3 keeps
        // the unsigned subtraction from wrapping round.
        if (sep != std::string::npos && sep >= 3 && KxIgualsSenseCas1252(dst.substr(sep - 3, 3).c_str(), "\\NT"))
            dst.erase(sep - 3, 3);
    }
    // Looked for again because the name may have changed just above; when neither place has the
    // table it is left out without a message.
    if (ExisteixFitxerLlista(llista, dst.c_str()) && llista_nom(dst, TIPUS_DEP_MISSATGES) != 0) return 1;
    // The "stb" file answers for the whole set: once it exists, the other three are listed with no
    // test of their own.
    if (ExisteixFitxerLlista(llista, amb("stb").c_str()))
        for (const char *ext : {"stb", "sca", "ses", "sus"})
            if (llista_nom(amb(ext), TIPUS_DEP_MISSATGES) != 0) return 1;
    for (const char *ext : {"wca", "wes", "wus"})
        if (llista_nom(amb(ext), TIPUS_DEP_MISSATGES) != 0) return 1;
    if (AfegeixOpcional(llista, amb("htm"), index, TIPUS_DEP_AJUDA) != 0) return 1;
    char carpeta[MIDA_CAMI];
    // One byte is held back for the separator added next. A program named without a folder leaves
    // `carpeta` empty, and no separator is added then, so the version file stays a relative name
    // instead of pointing to the root.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta - 1, exe);
    if (*carpeta) PosaSeparadorFinal(carpeta);
    if (AfegeixOpcional(llista, std::string(carpeta) + "INST_KX3.000", index, TIPUS_DEP_ALTRES) != 0) return 1;
    const std::string lst = amb("LST");
    if (ExisteixFitxerLlista(llista, lst.c_str()))
        return AfegeixFitxersLlistaLST(llista, lst.c_str(), index, TIPUS_DEP_LLISTA);
    return 0;
}

// Also returns 1 when a line cannot be added to the list, and reading stops there. Lines are
// resolved against the list file's own name, not against the place it was read from.
int AfegeixFitxersLlistaLST(LLISTA_DEPENDENCIES *llista, const char *lst, int32_t pare, uint32_t tipus)
{
    const std::string ubicacio = DonaUbicacioLlista(llista, lst);
    FILE *f = ObreFitxer(ubicacio.c_str(), "rb");
    if (!f)
    {
        AvisaNoPucObrir(ubicacio.c_str());
        return 1;
    }
    // Larger than the longest reference accepted, so that an overlong line is seen as such and
    // skipped below; a buffer of just that size would cut it to a wrong name that looks valid.
    char linia[MIDA_REFERENCIA_KXZ + 256];
    int resultat = 0;
    while (resultat == 0 && LlegeixLiniaLimitada(f, linia, sizeof linia))
    {
        TreuFinalLinia(linia);
        if (strlen(linia) >= MIDA_REFERENCIA_KXZ) continue;
        // Rewrites the line in place. A line that cannot be normalised is skipped and does not
        // fail the list.
        if (NormalitzaReferenciaFitxer(linia, lst) != 0) continue;
        if (AfegeixFitxerLlistaDependencies(llista, linia, pare, tipus) < 0) resultat = 1;
    }
    fclose(f);
    return resultat;
}

// Tries the metadata first and the old documentation only when there is no readable REL 4 file; a
// REL 4 file without the key is an error, not a reason to try the ".dvp". On success the pointer
// returned is `sortida` itself.
char *DonaFontArcsPoligons(char *sortida, const char *poligons, const TAULA_UBICACIONS *ubicacions)
{
    const std::string arrel = DonaArrelFitxerKXZ(poligons);
    std::string rel = arrel + "P.rel";
    const std::string ubicacio = DonaUbicacioFitxer(rel.data(), ubicacions);
    sortida[0] = '\0';
    if (ComprovaAccesFitxer(ubicacio.c_str(), 4) == 0 && EsVersMetaDadesAlmenys4(ubicacio.c_str()))
    {
        LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", "ArcSource", "", sortida, MIDA_CAMI, ubicacio.c_str());
        // Makes the INI layer forget this file once the single value is read, whether or not the
        // key was there.
        OblidaFitxerINI(ubicacio.c_str());
        TreuBlancsExtrems(sortida);
        if (!*sortida)
        {
            MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "", "ArcSource",
                                "OVERVIEW:ASPECTES_TECNICS", rel.c_str());
            return nullptr;
        }
    }
    else
    {
        const int r = LlegeixValorDocumentacio(arrel.c_str(), ".dvp", "ARC source", sortida, poligons, 1, ubicacions);
        if (r == VALOR_DOC_NO_OBERT)
        {
            std::string dvp = arrel + ".dvp";
            AvisaNoPucObrir(DonaUbicacioFitxer(dvp.data(), ubicacions));
            return nullptr;
        }
        if (r != VALOR_DOC_TROBAT)
        {
            MostraErrorMissatge(msg_general::No_trobo_parametre_ARC_source);
            return nullptr;
        }
    }
    // Done before the extension is looked at, since both the test and the added ".arc" work on the
    // resolved path.
    if (NormalitzaReferenciaFitxer(sortida, poligons) != 0) return nullptr;
    char ext[16];
    if (!*DonaExtensio(ext, sizeof ext, sortida))
    {
        // Room for ".arc" and the final null: the longest path accepted has MIDA_CAMI - 5
        // characters, which fills the buffer exactly.
        if (strlen(sortida) + 4 >= MIDA_CAMI) return nullptr;
        strcat(sortida, ".arc");
    }
    return sortida;
}

// A key that is present with no value still gives VALOR_DOC_TROBAT, with `sortida` empty. When the
// file does not open or the key is not found, `sortida` is left untouched.
int LlegeixValorDocumentacio(const char *arrel, const char *extensio, const char *clau, char *sortida,
                             const char * /*document*/, uint32_t n, const TAULA_UBICACIONS *ubicacions)
{
    std::string nom = std::string(arrel) + extensio;
    const char *ubicacio = DonaUbicacioFitxer(nom.data(), ubicacions);
    FILE *f = ObreFitxer(ubicacio, "rb");
    if (!f) return VALOR_DOC_NO_OBERT;
    // Lines are cut at 254 characters, so a value, which begins at index 14, has at most 240.
    char linia[255];
    uint32_t vistes = 0;
    int resultat = VALOR_DOC_NO_TROBAT;
    const size_t llarg_clau = strlen(clau);
    while (LlegeixLiniaLimitada(f, linia, sizeof linia))
    {
        TreuFinalLinia(linia);
        // A line too short to hold a key column, a blank one included, ends the search; keys after
        // it are not seen.
        if (strlen(linia) < 13) break;
        // The counter advances only on lines that match the key, because the first test stops the
        // second. With `n` 2 the first match gives 1 < 2 and is passed over, and the second is
        // taken.
        if (strncmp(linia, clau, llarg_clau) != 0 || ++vistes < n) continue;
        // In "ARC source  : roads" the colon is at index 12, a space at 13 and the value starts at
        // 14. A line of 14 characters or fewer has no value and gives "".
        CopiaCadenaLimitada(sortida, strlen(linia) > 14 ? linia + 14 : "", MIDA_CAMI);
        HookTextAIntern(sortida);
        resultat = VALOR_DOC_TROBAT;
        break;
    }
    fclose(f);
    return resultat;
}

// A file that has no "Nr Ciclats" line is valid. When there is one, the announced number of
// "Ciclat " lines must follow it directly.
int ComprovaCiclatsDVA(const char *dva)
{
    FILE *f = ObreFitxer(dva, "rb");
    if (!f)
    {
        AvisaNoPucObrir(dva);
        return -1;
    }
    char linia[512];
    int resultat = 0;
    // False at the end of the file and also for a line without a colon in its 13th column, so
    // either one ends the search or breaks a block.
    auto llegeix = [&]() {
        if (!LlegeixLiniaLimitada(f, linia, sizeof linia)) return false;
        TreuFinalLinia(linia);
        return strlen(linia) >= 13 && linia[12] == ':';
    };
    while (resultat == 0 && llegeix())
    {
        if (strncmp(linia, "Nr Ciclats  :", 13) != 0) continue;
        // A missing or non-numeric count reads as 0, and a count of zero or less asks for no lines
        // at all.
        const long n = strlen(linia) > 14 ? strtol(linia + 14, nullptr, 10) : 0;
        // With "Nr Ciclats  : 2" followed by a single "Ciclat " line, the second pass finds
        // another key or the end of the file and sets the format error.
        for (long i = 0; i < n && resultat == 0; ++i)
            if (!llegeix() || strncmp(linia, "Ciclat ", 7) != 0) resultat = 1;
    }
    fclose(f);
    // Shown after the file is closed, so that it is not held open while the message is up.
    if (resultat != 0) MostraErrorMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 99, dva);
    return resultat;
}

// The ".rel" and map gatherers come from other units but share the same signature. The gatherers
// here call one another directly, as polygons do with arcs, so changing a slot of the table does
// not change those calls.
void InstallaGestorsDependenciesKXZ()
{
    EstableixGestorDependencies(GESTOR_DEP_IMG, AfegeixRasterIMG);
    EstableixGestorDependencies(GESTOR_DEP_JPEG, AfegeixImatgeJPEG);
    EstableixGestorDependencies(GESTOR_DEP_BMP, AfegeixImatgeBMP);
    EstableixGestorDependencies(GESTOR_DEP_TIFF, AfegeixImatgeTIFF);
    EstableixGestorDependencies(GESTOR_DEP_VEC, AfegeixVectorVEC);
    EstableixGestorDependencies(GESTOR_DEP_PNT, AfegeixFitxerPunts);
    EstableixGestorDependencies(GESTOR_DEP_ARC, AfegeixFitxerArcs);
    EstableixGestorDependencies(GESTOR_DEP_NOD, AfegeixFitxerNodes);
    EstableixGestorDependencies(GESTOR_DEP_POL, AfegeixFitxerPoligons);
    EstableixGestorDependencies(GESTOR_DEP_SHP, AfegeixShapefile);
    EstableixGestorDependencies(GESTOR_DEP_GML, AfegeixFitxerGML);
    EstableixGestorDependencies(GESTOR_DEP_REL, AfegeixRELIDependencies);
    EstableixGestorDependencies(GESTOR_DEP_KXM, AfegeixMapaIDependencies);
}
