/*
 * Writes the XML parts that a package carries beside its members, and reads back the core
 * properties and the main document. The writers share one path: CreaPart opens the part, a
 * TEXTOS_PART local to the call prepares the variable texts, and TancaPart closes it and reports
 * write errors. When a text cannot be prepared, AbandonaPart closes and deletes the unfinished
 * part instead. Reading goes through DOCUMENT_XML, and AIntern brings the texts into the internal
 * character set. MarcaDocumentArrelKXZX looks up the relationship that EscriuRelacionsPaquetOPC
 * writes for the root and matches its target against the stored names of the directory.
 */
#include "kxz/opc.h"

#include "kxz/unzip.h"

#include "general/file_replacement.h"
#include "general/associations.h"
#include "general/charsets.h"
#include "general/encodings.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "general/xml_text.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <string>
#include <vector>

namespace
{
const char kDeclaracio[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kEspaiTipusContingut[] = "http://schemas.openxmlformats.org/package/2006/content-types";
const char kEspaiRelacions[] = "http://schemas.openxmlformats.org/package/2006/relationships";
const char kTipusContingutPropietats[] = "application/vnd.openxmlformats-package.core-properties+xml";
const char kTipusContingutRelacions[] = "application/vnd.openxmlformats-package.relationships+xml";
const char kRelacioPropietats[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const char kRelacioMiniatura[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
const char kEspaiPropietats[] = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
const char kEspaiDC[] = "http://purl.org/dc/elements/1.1/";
const char kEspaiDCTerms[] = "http://purl.org/dc/terms/";
const char kEspaiDCMIType[] = "http://purl.org/dc/dcmitype/";
const char kEspaiXSI[] = "http://www.w3.org/2001/XMLSchema-instance";

// Five characters and the terminator. It is also the width of one cell in the table that
// EscriuTipusContingutOPC sorts.
const size_t kMidaExtensio = 6;
// Size of the fixed buffers for content types and for short texts read from XML; a buffer given to
// LlegeixTextFix must have at least this size.
const size_t kMidaText = 512;

// Converts the texts of one part: escaped for XML and turned into UTF-8 in a work buffer that
// grows as needed. Failures show message 264.
class TEXTOS_PART
{
  public:
    ~TEXTOS_PART() { free(utf8_); }

    // The text ready to be written, or null after message 264. In an attribute value the
    // double quote is escaped too. Valid until the next call.
    const char *Prepara(const char *text, bool atribut = false)
    {
        // The conversion table works in place, so it is given a copy and the caller's text stays
        // unchanged. A null text is handled as an empty one.
        std::string windows = text ? text : "";
        TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(windows.data());
        // Escaping also happens in place and makes the text longer, so the buffer is allocated
        // with the escaped size before the shorter text is copied into it.
        const size_t mida = CalculaMidaEscapatXML(windows.c_str());
        char *escapat = static_cast<char *>(malloc(mida));
        if (!escapat)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        memcpy(escapat, windows.c_str(), windows.size() + 1);
        EscapaTextXML(escapat, mida);
        std::string complet = escapat;
        free(escapat);
        // Done after the general escaping, which would otherwise turn the new "&" into "&amp;".
        // The step of 6 is the length of "&quot;": in a"b the quote at 1 is replaced and the
        // search goes on at 7, the b.
        if (atribut)
            for (size_t p = 0; (p = complet.find('"', p)) != std::string::npos; p += 6)
                complet.replace(p, 1, "&quot;");
        // The buffer and its size stay with the object and are reused by the next call, which
        // overwrites the text returned here. A caller that needs two prepared texts at once has to
        // copy the first.
        if (ConverteixUTF8Buffer(&utf8_, &mida_, complet.c_str()) != 0) return nullptr;
        return utf8_;
    }

  private:
    char *utf8_ = nullptr;
    size_t mida_ = 0;
};

// Creates a part in text mode; null after message 51.
FILE *CreaPart(const char *fitxer)
{
    FILE *f = ObreFitxer(fitxer, "wt");
    if (!f) MostraErrorMissatge(msg_general::No_puc_crear_s, fitxer);
    return f;
}

// Closes a part; 0, or 1 after message 40 when something was not written.
int TancaPart(FILE *f, const char *fitxer)
{
    // The error flag is read before fclose, after which the stream may no longer be used. fclose
    // writes out what is still buffered and can fail by itself, for example on a full disk, so
    // both results count.
    const bool error = ferror(f) != 0;
    if (fclose(f) != 0 || error)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
        return 1;
    }
    return 0;
}

// Gives up a part that could not be completed: it is no valid part.
int AbandonaPart(FILE *f, const char *fitxer)
{
    // Shows no message, since Prepara has already shown one when a writer gets here. The 1 is the
    // writers' own failure result, so they can return this call directly.
    fclose(f);
    EsborraFitxer(fitxer);
    return 1;
}

void EscriuCapcaleraRelacions(FILE *f)
{
    fputs(kDeclaracio, f);
    fprintf(f, "<Relationships xmlns=\"%s\">\n", kEspaiRelacions);
}

// A text of the XML layer (Windows-1252) in the internal character set.
void AIntern(char *text)
{
    if (text) TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(text);
}

// Reads a new text below the node; an absent element leaves the field as it is.
void LlegeixText(xmlNodePtr arrel, const std::string &cami, char **camp)
{
    char *text = nullptr;
    // The old text is released further down, once a new one has been obtained; a failed read
    // therefore loses nothing. The new text then belongs to the field and is released with free.
    if (DonaTextXPathXML(arrel, &text, cami.c_str(), XML_MOSTRA_ERRORS) != 0 || !text) return;
    AIntern(text);
    free(*camp);
    *camp = text;
}

bool LlegeixTextFix(xmlNodePtr arrel, const std::string &cami, char *buffer)
{
    return LlegeixTextXPathXML(arrel, buffer, kMidaText, cami.c_str(), XML_MOSTRA_ERRORS) == 0;
}

// Stored names compared without regard to case, "\\" and "/" alike.
bool IgualsNomsMembre(const char *a, const char *b)
{
    std::string x = a, y = b;
    for (std::string *s : {&x, &y})
        for (char &c : *s)
            if (c == '\\') c = '/';
    return ComparaInsensible(x.c_str(), y.c_str()) == 0;
}

// Whether the package relationships part was extracted to a temporary file of its own. Its
// name is looked at first: a folder that could not be looked at for want of memory is taken for
// the temporary one under a temporary file's name.
bool SonRelacionsTemporals(const ENTRADA_DIRECTORI_KXZ &e)
{
    // Three things must hold before the folder is looked at: the entry was extracted, its path is
    // known, and the file name begins with "OPC!" in either case. A file the user extracted under
    // its stored name, such as ".rels", stops here and is kept.
    if (!e.Extret || !e.CamiExtret || ComparaInsensibleN(DonaNomFitxerDeCami(e.CamiExtret), "OPC!", 4) != 0)
        return false;
    try
    {
        return EsDirectoriTemporal(e.CamiExtret);
    }
    catch (const std::bad_alloc &)
    {
        return true;
    }
}

// That temporary file deleted: through its deletion made ready before it was read (`preparat`),
// which needs no memory, else by its name.
void EsborraRelacionsTemporals(ENTRADA_DIRECTORI_KXZ &e, bool temporals, const std::string &preparat)
{
    if (!temporals) return;
    // An empty `preparat` means that no deletion was made ready; a prepared one that fails also
    // falls back to deletion by name, after the attributes that could block it are cleared.
    if (preparat.empty() || EsborraPreparat(preparat) != 0)
    {
        TreuAtributsFitxer(e.CamiExtret);
        DescartaFitxerTemporal(e.CamiExtret);
    }
    // Tells later users of the directory that this entry no longer has an extracted file.
    e.Extret = 0;
}

int MarcaPrimera(DIRECTORI_KXZ *d)
{
    // With an empty directory nothing is marked. The result is 1 in both cases, so that
    // MarcaDocumentArrelKXZX can return it as its answer for "root not found".
    if (d->nEntrades > 0) d->Entrada[0].DocumentPrincipal = 1;
    return 1;
}

// The part name of a member: "/" and its stored name's folders joined by "/", in UTF-8 with every
// byte that a part name may not hold written as %XX.
std::string NomPartOPC(const char *nom_desat)
{
    std::string windows = nom_desat ? nom_desat : "";
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(windows.data());
    // A UTF-8 character has at most four bytes, so four for each input byte plus the terminator is
    // enough. The string is then cut to the length really written, which keeps zero bytes out of
    // the loop below.
    std::string utf8(windows.size() * 4 + 1, '\0');
    ConverteixANSIaUTF8(windows.c_str(), utf8.data(), utf8.size());
    utf8.resize(strlen(utf8.c_str()));
    static const char kPermesos[] = "-._~!$&'()*+,;=:@";
    std::string part;
    // Starts as true so that the first folder also gets its "/". A separator only sets the flag
    // and the slash is written with the next character, so repeated separators become one and a
    // final one disappears: "a\\\\b c" gives "/a/b%20c".
    bool separador = true;
    for (char c : utf8)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/')
        {
            separador = true;
            continue;
        }
        if (separador) part += '/';
        separador = false;
        // The test for ASCII comes first, so bytes of a longer UTF-8 character are written as %XX
        // whatever the locale makes of them: an e with acute accent, bytes C3 A9, becomes
        // "%C3%A9". A "%" is not in the list and becomes "%25", which keeps it apart from an
        // escape.
        if (u < 0x80 && (isalnum(u) || strchr(kPermesos, c)))
            part += c;
        else
        {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", u);
            part += hex;
        }
    }
    return part;
}

// The content type registered for an extension, else "application/x-" and the extension, in lower
// case.
void TipusContingutExtensio(char *tipus, size_t mida, const char *ext)
{
    if (DonaTipusContingut(tipus, mida, ext)) return;
    snprintf(tipus, mida, "application/x-%s", ext);
    TaulaFuncionsJocCaracters[FUNC_JC_POSA_MINUSCULES].text(tipus);
}
} // namespace

int EscriuTipusContingutOPC(const char *fitxer, const char *const *membres, uint32_t n)
{
    // At least one cell is requested, because calloc may return null for a size of zero and that
    // would be reported as lack of memory.
    char(*extensions)[kMidaExtensio] = static_cast<char(*)[kMidaExtensio]>(calloc(n ? n : 1, kMidaExtensio));
    if (!extensions)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t i = 0; i < n; ++i)
        DonaExtensio(extensions[i], kMidaExtensio, membres[i] ? membres[i] : "");
    size_t n_ext = n;
    // Sorting brings equal extensions together so that the repeated ones can be dropped, and both
    // steps use the same comparison without regard to case: "TXT", "png" and "txt" leave two
    // cells. n_ext is lowered to the cells that remain, while n still counts the members.
    qsort(extensions, n_ext, kMidaExtensio, ComparaInsensible);
    EliminaRepetitsOrdenats(extensions, &n_ext, kMidaExtensio, ComparaInsensible);
    FILE *f = CreaPart(fitxer);
    if (!f)
    {
        free(extensions);
        return 1;
    }
    fputs(kDeclaracio, f);
    fprintf(f, "<Types xmlns=\"%s\">\n", kEspaiTipusContingut);
    // The core properties part also ends in "xml"; its Override takes precedence over the Default
    // for that extension written below.
    fprintf(f, "\t<Override PartName=\"/%s/%s\" ContentType=\"%s\"/>\n", CARPETA_PROPIETATS_OPC,
            FITXER_PROPIETATS_OPC, kTipusContingutPropietats);
    fprintf(f, "\t<Default Extension=\"%s\" ContentType=\"%s\"/>\n", "rels", kTipusContingutRelacions);
    fputs("\t<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n", f);
    fputs("\t<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>\n", f);
    TEXTOS_PART textos;
    for (size_t i = 0; i < n_ext; ++i)
    {
        const char *ext = extensions[i];
        // These three were written above as fixed lines, and an extension may have only one
        // Default in the part.
        if (ComparaInsensible(ext, "jpeg") == 0 || ComparaInsensible(ext, "xml") == 0 ||
            ComparaInsensible(ext, "rels") == 0)
            continue;
        // A Default needs an extension: members without one get an Override of their own.
        if (!*ext) continue;
        char tipus[kMidaText];
        TipusContingutExtensio(tipus, sizeof tipus, ext);
        const char *ext_xml = textos.Prepara(ext, true);
        // Copied because preparing the content type reuses the buffer that ext_xml points into.
        std::string copia_ext = ext_xml ? ext_xml : "";
        const char *tipus_xml = ext_xml ? textos.Prepara(tipus, true) : nullptr;
        if (!tipus_xml)
        {
            free(extensions);
            return AbandonaPart(f, fitxer);
        }
        fprintf(f, "\t<Default Extension=\"%s\" ContentType=\"%s\"/>\n", copia_ext.c_str(), tipus_xml);
    }
    char tipus_sense[kMidaText];
    TipusContingutExtensio(tipus_sense, sizeof tipus_sense, "");
    std::vector<std::string> parts;
    for (uint32_t i = 0; i < n; ++i)
    {
        char ext[kMidaExtensio];
        // The extension is worked out again from the name, since the sorted table no longer tells
        // which member a cell came from.
        DonaExtensio(ext, sizeof ext, membres[i] ? membres[i] : "");
        if (*ext) continue;
        std::string part = NomPartOPC(membres[i]);
        // Part names are equal without regard to case: one Override each.
        bool repetida = false;
        for (const std::string &p : parts)
            repetida = repetida || ComparaInsensible(p.c_str(), part.c_str()) == 0;
        if (repetida) continue;
        parts.push_back(part);
        // The part name is plain ASCII by now, but it can still hold characters such as "&" that
        // XML needs escaped.
        const char *part_xml = textos.Prepara(part.c_str(), true);
        std::string copia_part = part_xml ? part_xml : "";
        const char *tipus_xml = part_xml ? textos.Prepara(tipus_sense, true) : nullptr;
        if (!tipus_xml)
        {
            free(extensions);
            return AbandonaPart(f, fitxer);
        }
        fprintf(f, "\t<Override PartName=\"%s\" ContentType=\"%s\"/>\n", copia_part.c_str(), tipus_xml);
    }
    free(extensions);
    fputs("</Types>\n", f);
    return TancaPart(f, fitxer);
}

int EscriuRelacionsPaquetOPC(const char *fitxer, const char *nom_arrel)
{
    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    char arrel[MIDA_CAMI];
    // A working copy, cut to MIDA_CAMI, in which the stored name's backslashes can be turned into
    // the "/" of a relationship target. Targets are written without a leading "/", and are
    // resolved from the package's root.
    snprintf(arrel, sizeof arrel, "%s", nom_arrel ? nom_arrel : "");
    for (char *p = arrel; *p; ++p)
        if (*p == '\\') *p = '/';
    TEXTOS_PART textos;
    const char *arrel_xml = textos.Prepara(arrel, true);
    if (!arrel_xml) return AbandonaPart(f, fitxer);
    EscriuCapcaleraRelacions(f);
    fprintf(f, "    <Relationship Id=\"rId3\" Type=\"%s\" Target=\"%s/%s\"/>\n", kRelacioPropietats,
            CARPETA_PROPIETATS_OPC, FITXER_PROPIETATS_OPC);
    fprintf(f, "    <Relationship Id=\"rId2\" Type=\"%s\" Target=\"%s/%s\"/>\n", kRelacioMiniatura,
            CARPETA_PROPIETATS_OPC, FITXER_MINIATURA_OPC);
    fprintf(f, "    <Relationship Id=\"rId1\" Type=\"%s\" Target=\"%s\"/>\n", TIPUS_RELACIO_ARREL_KXZX,
            arrel_xml);
    fputs("</Relationships>\n", f);
    return TancaPart(f, fitxer);
}

int EscriuRelacionsMembreOPC(const char *fitxer, const LLISTA_DEPENDENCIES *llista,
                             const ENTRADA_DIRECTORI_KXZ *entrades, uint32_t i)
{
    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    EscriuCapcaleraRelacions(f);
    // The dependencies of all files lie one after another in a single array, with a count for each
    // file. The start is the sum of the earlier counts: with counts 2, 3, 1 and i = 1, inici is 2
    // and n is 3, that is, elements 2 to 4.
    uint32_t inici = 0, n = 0;
    if (llista && llista->nDependenciesFitxer && i < llista->nNoms)
    {
        for (uint32_t j = 0; j < i; ++j)
            inici += llista->nDependenciesFitxer[j];
        n = llista->nDependenciesFitxer[i];
        // Keeps the range inside the array when the counts add up to more than it holds: with 4
        // elements in the example, n drops from 3 to 2. The start is tested first because the
        // unsigned subtraction would wrap round if it were past the end.
        if (inici > llista->nDependencies)
            n = 0;
        else if (n > llista->nDependencies - inici)
            n = llista->nDependencies - inici;
    }
    const char *nom = entrades[i].NomDesat ? entrades[i].NomDesat : "";
    char carpeta[MIDA_CAMI];
    // The folder of this member is the base from which its targets are resolved; it is empty for a
    // member at the package's root.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, nom);
    TEXTOS_PART textos;
    for (uint32_t k = 0; k < n; ++k)
    {
        const PARELL_DEPENDENCIA &parell = llista->Dependencies[inici + k];
        const uint32_t j = parell.Fill;
        // Fill is an index into the list and is used for `entrades` too, so that array must have
        // an entry for each file of the list. A file that depends on itself, or an index outside
        // the list, gets no relationship.
        if (j == i || j >= llista->nNoms) continue;
        const char *nom_fill = entrades[j].NomDesat ? entrades[j].NomDesat : "";
        // Two different files can have the same stored name; a relationship between them would
        // point from the member to itself.
        if (EsMateixFitxer(nom, nom_fill, false, nullptr) == 1) continue;
        char desti[MIDA_CAMI];
        snprintf(desti, sizeof desti, "%s", nom_fill);
        // A member at the package's root names the others by their stored names.
        if (*carpeta) FesCamiRelatiu(carpeta, desti);
        for (char *p = desti; *p; ++p)
            if (*p == '\\') *p = '/';
        const char *desti_xml = textos.Prepara(desti, true);
        if (!desti_xml) return AbandonaPart(f, fitxer);
        // A type number beyond the name table is written as "others" instead of reading past the
        // table's end.
        const char *tipus = parell.Tipus < N_TIPUS_DEPENDENCIA ? NomTipusDependencia[parell.Tipus] : "others";
        // The Id comes from the position in this member's own range, so skipped dependencies leave
        // gaps but no repeats: if the second of three is skipped, the Ids are rId0 and rId2.
        fprintf(f, "    <Relationship Id=\"rId%" PRIu32 "\" Type=\"%s%s%s\" Target=\"%s\"/>\n", k,
                BASE_ESQUEMA_KXZX, CAMI_TIPUS_RELACIO_KXZX, tipus, desti_xml);
    }
    fputs("</Relationships>\n", f);
    return TancaPart(f, fitxer);
}

int EscriuPropietatsNucliOPC(const char *fitxer, const PROPIETATS_NUCLI_OPC *p)
{
    FILE *f = CreaPart(fitxer);
    if (!f) return 1;
    fputs(kDeclaracio, f);
    fprintf(f,
            "<cp:coreProperties xmlns:cp=\"%s\" xmlns:dc=\"%s\" xmlns:dcterms=\"%s\" xmlns:dcmitype=\"%s\" "
            "xmlns:xsi=\"%s\">\n",
            kEspaiPropietats, kEspaiDC, kEspaiDCTerms, kEspaiDCMIType, kEspaiXSI);
    TEXTOS_PART textos;
    // A null text counts as success and writes no line; false means that Prepara failed and has
    // shown its message. The && chains then stop at once and the part is abandoned. `format` must
    // hold exactly one "%s".
    auto Linia = [&](const char *format, const char *text)
    {
        if (!text) return true;
        const char *xml = textos.Prepara(text);
        if (!xml) return false;
        fprintf(f, format, xml);
        return true;
    };
    bool ok = Linia("\t<dc:title>%s</dc:title>\n", p->Titol) &&
              Linia("\t<dc:subject>%s</dc:subject>\n", p->Tema) &&
              Linia("\t<dc:creator>%s</dc:creator>\n", p->Creador) &&
              Linia("\t<cp:lastModifiedBy>%s</cp:lastModifiedBy>\n", p->ModificatPer) &&
              Linia("\t<dc:language>%s</dc:language>\n", p->Idioma);
    if (ok && p->Revisio != 0) fprintf(f, "\t<cp:revision>%" PRIu32 "</cp:revision>\n", p->Revisio);
    // The version line appears if any of its three fields is set, and the letter chooses the form:
    // 4, 0 and 'b' give "4.0.b", while 4 and 0 without a letter give "4.0".
    if (ok && (p->Versio || p->SubVersio || p->LletraVersio))
    {
        if (p->LletraVersio)
            fprintf(f, "\t<cp:version>%d.%d.%c</cp:version>\n", p->Versio, p->SubVersio, p->LletraVersio);
        else
            fprintf(f, "\t<cp:version>%d.%d</cp:version>\n", p->Versio, p->SubVersio);
    }
    // The two dates are arrays inside the record and so are never null; an empty one is passed as
    // null to make Linia leave its line out.
    ok = ok && Linia("\t<dc:description>%s</dc:description>\n", p->Descripcio) &&
         Linia("\t<cp:keywords>%s</cp:keywords>\n", p->ParaulesClau) &&
         Linia("\t<dc:identifier>%s</dc:identifier>\n", p->Identificador) &&
         Linia("\t<dcterms:created xsi:type=\"dcterms:W3CDTF\">%s</dcterms:created>\n",
               p->Creat[0] ? p->Creat : nullptr) &&
         Linia("\t<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%s</dcterms:modified>\n",
               p->Modificat[0] ? p->Modificat : nullptr) &&
         Linia("\t<cp:contentStatus>%s</cp:contentStatus>\n", p->EstatContingut) &&
         Linia("\t<cp:category>%s</cp:category>\n", p->Categoria);
    if (!ok) return AbandonaPart(f, fitxer);
    fputs("</cp:coreProperties>\n", f);
    return TancaPart(f, fitxer);
}

void AlliberaPropietatsNucli(PROPIETATS_NUCLI_OPC *p)
{
    if (!p) return;
    // Clearing each pointer after its release makes a second call harmless. A text field added to
    // the record must be added to this list as well, or its memory is lost.
    for (char **text : {&p->Titol, &p->Tema, &p->Creador, &p->ModificatPer, &p->Idioma, &p->Descripcio,
                        &p->ParaulesClau, &p->Identificador, &p->EstatContingut, &p->Categoria})
    {
        free(*text);
        *text = nullptr;
    }
}

int LlegeixPropietatsNucliOPC(PROPIETATS_NUCLI_OPC *p, const char *fitxer)
{
    memset(p, 0, sizeof *p);
    DOCUMENT_XML doc;
    InicialitzaDocXML(&doc);
    if (ObreDocumentXML(&doc, fitxer, nullptr, nullptr, OBRE_XML_INFORMA_ERRORS | OBRE_XML_PREGUNTA) != 0)
        return 1;
    xmlNodePtr arrel = doc.element_arrel;
    char prefix[kMidaText];
    // The prefix of the root element is taken from the file, because another program may have
    // bound the core-properties namespace to a different prefix, or to none.
    if (!arrel || DonaPrefixNodeXML2(arrel, prefix) != 0)
    {
        TancaDocumentXML(&doc);
        return 1;
    }
    // With the prefix "cp" the paths below become "cp:revision" and so on; a blank prefix leaves
    // the bare element name. The dc and dcterms names use their customary prefixes.
    std::string cp = prefix;
    if (!cp.empty() && !EsCadenaEnBlanc(cp.c_str()))
        cp += ':';
    else
        cp.clear();
    LlegeixText(arrel, "dc:title", &p->Titol);
    LlegeixText(arrel, "dc:subject", &p->Tema);
    LlegeixText(arrel, "dc:creator", &p->Creador);
    LlegeixText(arrel, cp + "lastModifiedBy", &p->ModificatPer);
    LlegeixText(arrel, "dc:language", &p->Idioma);
    char text[kMidaText];
    // A text that does not start with a number gives 0, which in the record means that there is no
    // revision.
    if (LlegeixTextFix(arrel, cp + "revision", text))
        p->Revisio = static_cast<uint32_t>(strtoul(text, nullptr, 10));
    if (LlegeixTextFix(arrel, cp + "version", text))
    {
        int major = 1, minor = 0;
        char lletra = 0;
        // "4.2.b" fills all three values. For "4.2" the first scan stops after two, so the
        // defaults are restored and the shorter form is read. A text without a leading number
        // leaves version 1.0.
        if (sscanf(text, "%d.%d.%c", &major, &minor, &lletra) != 3)
        {
            major = 1;
            minor = 0;
            lletra = 0;
            sscanf(text, "%d.%d", &major, &minor);
        }
        p->Versio = static_cast<uint8_t>(major);
        p->SubVersio = static_cast<uint8_t>(minor);
        p->LletraVersio = lletra;
    }
    LlegeixText(arrel, "dc:description", &p->Descripcio);
    LlegeixText(arrel, cp + "keywords", &p->ParaulesClau);
    LlegeixText(arrel, "dc:identifier", &p->Identificador);
    // Dates go through the fixed buffer, since the record keeps them in arrays of its own; the
    // copy is limited to the size of the array.
    if (LlegeixTextFix(arrel, "dcterms:created", text))
    {
        AIntern(text);
        CopiaCadenaLimitada(p->Creat, text, sizeof p->Creat);
    }
    if (LlegeixTextFix(arrel, "dcterms:modified", text))
    {
        AIntern(text);
        CopiaCadenaLimitada(p->Modificat, text, sizeof p->Modificat);
    }
    LlegeixText(arrel, cp + "contentStatus", &p->EstatContingut);
    LlegeixText(arrel, cp + "category", &p->Categoria);
    TancaDocumentXML(&doc);
    return 0;
}

int MarcaDocumentArrelKXZX(DIRECTORI_KXZ *d)
{
    if (!d || !d->Entrada) return 1;
    // Earlier marks are cleared first, so that the single mark set further down is the only one
    // left.
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        d->Entrada[i].DocumentPrincipal = 0;
    ENTRADA_DIRECTORI_KXZ *relacions = nullptr;
    for (uint32_t i = 0; i < d->nEntrades && !relacions; ++i)
        if (ClassificaPartOPC(d->Entrada[i].NomDesat) == PART_OPC_RELACIONS_PAQUET)
            relacions = &d->Entrada[i];
    // Without the relationships part, or without a file to read it from, the choice falls to the
    // first entry.
    if (!relacions || !relacions->CamiExtret) return MarcaPrimera(d);
    std::string esborrat;
    const bool temporals = SonRelacionsTemporals(*relacions);
    // Deleted on every way out, memory running out while it is read included.
    struct ESBORRAT
    {
        // `preparat` is a reference to the string declared before this object, so the deletion
        // prepared after its construction is the one that Fes uses.
        ENTRADA_DIRECTORI_KXZ &e;
        bool temporals;
        const std::string &preparat;
        bool fet = false;
        void Fes() noexcept
        {
            // `fet` is set before the attempt, so the deletion is tried once, whether by the
            // explicit call below or by the destructor.
            if (fet) return;
            fet = true;
            // The destructor may run while a bad_alloc is already on its way out, and a second
            // exception leaving it would end the program. Lack of memory is therefore caught here
            // and reported.
            try
            {
                EsborraRelacionsTemporals(e, temporals, preparat);
            }
            catch (const std::bad_alloc &)
            {
                MostraSenseMemoria();
            }
        }
        ~ESBORRAT() { Fes(); }
    } esborra{*relacions, temporals, esborrat};
    // Its deletion is made ready before it is read: reading it may run out of memory.
    if (temporals)
    {
        TreuAtributsFitxer(relacions->CamiExtret);
        PreparaEsborrat(relacions->CamiExtret, esborrat);
    }
    // Closed on every way out, memory running out while it is read included.
    struct DOCUMENT
    {
        // Declared after `esborra`, so it is destroyed first and the document is closed before its
        // file is deleted. On the normal path TancaDocumentXML runs twice on the record, below and
        // in the destructor, and must accept that.
        DOCUMENT_XML d;
        DOCUMENT() { InicialitzaDocXML(&d); }
        ~DOCUMENT() { TancaDocumentXML(&d); }
    } document;
    DOCUMENT_XML &doc = document.d;
    char desti[kMidaText] = "";
    bool llegit = false;
    // Opened without the flags that LlegeixPropietatsNucliOPC passes for reporting errors: a part
    // that cannot be opened leads to the first entry being marked.
    if (ObreDocumentXML(&doc, relacions->CamiExtret, nullptr, nullptr, 0) == 0)
    {
        // A constant: nothing between reading the part and deleting it can run out of memory.
        static const char XPATH[] = "/Relationships/Relationship[@Type=\"" TIPUS_RELACIO_ARREL_KXZX "\"]/@Target";
        llegit = LlegeixTextXPathDocXML(doc.document, desti, sizeof desti, XPATH, XML_MOSTRA_ERRORS) == 0;
        TancaDocumentXML(&doc);
    }
    // Called here and not left to the destructor, because the comparisons below build strings and
    // could run out of memory while the temporary file still existed.
    esborra.Fes();
    if (!llegit) return MarcaPrimera(d);
    AIntern(desti);
    // A target may name the part from the package's root.
    const char *nom = desti[0] == '/' ? desti + 1 : desti;
    // Targets are written with "/" while stored names may have "\\", which is why the comparison
    // treats them alike. The first entry that matches is marked, and the search ends there.
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        if (d->Entrada[i].NomDesat && IgualsNomsMembre(d->Entrada[i].NomDesat, nom))
        {
            d->Entrada[i].DocumentPrincipal = 1;
            return 0;
        }
    // The part names a root that no entry matches, so the first entry is taken and the result is
    // 1.
    return MarcaPrimera(d);
}
