/*
 * Copies metadata text and raster bands to a new place, rewriting the file references so that they
 * still lead to the same files. RebasaCamiREL does the path work for the two text copies, which go
 * line by line and first flush what the INI layer holds for the source. CopiaRELRebasant turns to
 * the metadata record when the text route does not apply, and CopiaBandaRasterAmbREL uses that
 * record too. Results are 0 for success and 1 for failure, except in the path helper, which
 * returns a bool.
 */
#include "topogen/metadata_file_copies.h"

#include "dbf/table_handle_types.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/text_lines.h"
#include "img/band_file_groups.h"
#include "img/band_set_operations.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_replacement.h"
#include "rel/rel_creation_parameters.h"

#include <cstring>
#include <initializer_list>

namespace
{
bool Comenca(const std::string &text, const char *prefix)
{
    // A text shorter than the prefix compares as different, so short and empty lines need no check
    // of their own.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The key among `claus` that starts the line, or null.
const char *ClauReferencia(const std::string &linia, std::initializer_list<const char *> claus)
{
    // The match is case-sensitive and starts at the first character: a line with an indented key,
    // or with a blank before the equals sign, is copied as it stands.
    for (const char *c : claus)
        if (Comenca(linia, c)) return c;
    return nullptr;
}

std::string SenseFinalLinia(std::string t)
{
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}
} // namespace

bool RebasaCamiREL(const std::string &referencia, const char *rel_nou, const char *rel_font,
                   std::string *resultat)
{
    // A path that would not fit with its terminator is refused here, because the limited copy
    // below would otherwise cut it short and a different path would be rebased.
    if (referencia.size() >= MIDA_CAMI) return false;
    char carpeta_font[MIDA_CAMI], carpeta_nou[MIDA_CAMI], cami[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta_font, sizeof carpeta_font, rel_font);
    CopiaDirectoriDeCami(carpeta_nou, sizeof carpeta_nou, rel_nou);
    CopiaCadenaLimitada(cami, referencia.c_str(), sizeof cami);
    const char *resolt = ResolCamiRelatiu(carpeta_font, cami, true);
    if (!resolt) return false;
    // The resolved path may start elsewhere, even inside `cami` itself, hence memmove. It has to
    // be at the front of the buffer because FesCamiRelatiu rewrites it in place.
    if (resolt != cami) memmove(cami, resolt, strlen(resolt) + 1);
    if (!FesCamiRelatiu(carpeta_nou, cami)) return false;
    *resultat = cami;
    return true;
}

int RebasaReferenciaFitxer(std::string *linia, size_t longitud_clau, const char *rel_nou,
                           const char *rel_font)
{
    std::string referencia = SenseFinalLinia(linia->substr(longitud_clau));
    std::string rebasada;
    if (!RebasaCamiREL(referencia, rel_nou, rel_font, &rebasada))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel_nou);
        return 1;
    }
    *linia = linia->substr(0, longitud_clau) + rebasada + "\n";
    return 0;
}

int CopiaRELRebasant(const char *rel_nou, const char *rel_font, unsigned flags)
{
    // The text route needs both an old-layout source and version 1 as the one set for new files;
    // any other combination goes through the metadata record below.
    if (!EsREL4(rel_font) && DonaVersioEnCrearREL() == 1)
    {
        // What callers wrote through the INI layer reaches the source before it is read as text.
        if (DesaEscripturesIOblidaFitxerINI(rel_font) != 0) return 1;
        FILE *font = ObreFitxer(rel_font, "rt");
        if (!font)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, rel_font);
            return 1;
        }
        SUBSTITUCIO_FITXER s;
        // The lines go to a replacement, so an existing `rel_nou` stays as it was until the
        // confirmation. The error exits inside and after the loop discard the replacement first.
        FILE *nou = ObreSubstitucioFitxer(&s, rel_nou, "wt");
        if (!nou)
        {
            fclose(font);
            MostraErrorMissatge(msg_general::No_puc_crear_s, rel_nou);
            return 1;
        }
        std::string linia;
        while (LlegeixLiniaSencera(font, &linia))
        {
            const char *clau = ClauReferencia(
                linia, {"NomFitxer=", "Paleta=", "Serie_1=", "TaulaSimbols=", "FitxerSimbol="});
            if (clau && RebasaReferenciaFitxer(&linia, strlen(clau), rel_nou, rel_font))
            {
                fclose(font);
                DescartaSubstitucioFitxer(&s);
                return 1;
            }
            if (fwrite(linia.data(), 1, linia.size(), nou) != linia.size()) break;
        }
        // The loop ends in the same way at the end of the file and on a read error. The stream's
        // error flag tells them apart and must be read before the stream is closed; otherwise a
        // half-read source would replace the target.
        const bool llegit = !ferror(font);
        fclose(font);
        if (!llegit)
        {
            DescartaSubstitucioFitxer(&s);
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, rel_font);
            return 1;
        }
        if (!ConfirmaSubstitucioFitxer(&s))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, rel_nou);
            return 1;
        }
        OblidaFitxerINI(rel_nou);
        return 0;
    }

    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(rel_font, &md, nullptr, (flags & 1) ? 0 : LLEGEIX_MD_SENSE_TAULES);
    if (r & MD_LLEGIDA_NO_USABLE)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    // An independent duplicate lets the record that was read be released before the writing
    // starts.
    METADADES_CAPA *copia = DuplicaMetaDades(md, DUPLICA_MD_INDEPENDENT);
    AlliberaMetaDades(md);
    if (!copia) return 1;
    // Written beside an existing target and put in its place whole.
    uint32_t escrit = DesaMetaDadesRELSubstituint(rel_nou, copia, DESA_MD_DONANT_NO_ESCRIT, 0);
    AlliberaMetaDades(copia);
    // A cache drop: the writer wrote the file back itself, and said when it could not.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel_nou);
    // A warning alone still counts as written: its bit is masked out, and any other bit left gives
    // 1.
    return (escrit & ~static_cast<uint32_t>(DESA_MD_AVIS)) ? 1 : 0;
}

int CopiaSeccionsRELRebasant(FILE *f, const char *rel_sortida, const char *rel_font)
{
    // What callers wrote through the INI layer reaches the source before it is read as text.
    if (DesaEscripturesIOblidaFitxerINI(rel_font) != 0) return 1;
    FILE *font = ObreFitxer(rel_font, "rt");
    if (!font)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel_font);
        return 1;
    }
    bool copia = false;
    std::string linia;
    int resultat = 0;
    while (LlegeixLiniaSencera(font, &linia))
    {
        if (linia[0] == '[')
        {
            // The closing bracket is part of the comparison, so a section whose name merely begins
            // like one of these three is still copied. The flag holds until the next header.
            copia = !Comenca(linia, "[PRINCIPAL]") && !Comenca(linia, "[ASSOCIAT]") &&
                    !Comenca(linia, "[GEOMETRIA_I_TOPOLOGIA]");
            if (copia && fputc('\n', f) == EOF) resultat = 1;
        }
        if (!copia) continue;
        const char *clau =
            ClauReferencia(linia, {"NomFitxer=", "Serie_1=", "Paleta=", "TaulaSimbols=", "FitxerSimbol="});
        if (clau)
        {
            std::string valor = SenseFinalLinia(linia.substr(linia.find('=') + 1));
            std::string net;
            // Quotes are dropped wherever they stand and outer blanks trimmed, so "colors.pal" in
            // quotes is rebased as colors.pal and written back without them. A value of blanks
            // alone becomes empty.
            for (char c : valor)
                if (c != '"') net.push_back(c);
            size_t a = net.find_first_not_of(" \t"), b = net.find_last_not_of(" \t");
            net = a == std::string::npos ? std::string() : net.substr(a, b - a + 1);
            std::string rebasada;
            if (!RebasaCamiREL(net, rel_sortida, rel_font, &rebasada))
            {
                MostraErrorMissatge(msg_general::No_puc_crear_s, rel_sortida);
                resultat = 1;
                // The line with the failed reference is left out and the copy goes on, so after a
                // result of 1 the stream may hold most of the sections. It stays open for the
                // caller.
                continue;
            }
            linia = std::string(clau) + rebasada + "\n";
        }
        if (fwrite(linia.data(), 1, linia.size(), f) != linia.size()) resultat = 1;
    }
    fclose(font);
    return resultat;
}

int CopiaBandaRasterAmbREL(const char *nou, const char *font, int nom_esperat)
{
    if (CopiaFitxer(font, nou, 1) != 0) return 1;
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(font, &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
    {
        AlliberaMetaDades(md);
        return 0;
    }
    int32_t i = -1;
    // The table pointer is a band set only when the type says so; the cast is valid under this
    // test alone. For other tables `i` stays -1 and the search counts as failed.
    if (md->TaulaBD.tipus == TAULA_BD_BANDES && md->TaulaBD.taula)
        i = CercaBandaPerFitxer(static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula), font, 0);
    if (i < 0)
    {
        MostraErrorFormat("%s %s\n%s", DonaTextMissatge(msg_general::Error_lectura_MD_original).c_str(), font,
                          DonaTextMissatge(msg_general::No_es_pot_continuar).c_str());
        AlliberaMetaDades(md);
        // The data file was copied first and stays at `nou` after this failure.
        return 1;
    }
    // Stays empty when the metadata is not written, and then there is no cached file to drop at
    // the end.
    char rel[MIDA_CAMI] = "";
    uint32_t escrit = 1;
    if (CanviaFitxerMDRaster(md, nou, static_cast<uint32_t>(i)) == 0)
        escrit = DesaMetaDades(nou, md, nullptr, rel,
                               nom_esperat ? DESA_MD_DONANT_NO_ESCRIT | DESA_MD_NOM_ESPERAT
                                           : DESA_MD_DONANT_NO_ESCRIT);
    AlliberaMetaDades(md);
    // A cache drop: the writer wrote the file back itself, and said when it could not.
    if (rel[0]) EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    return (escrit & ~static_cast<uint32_t>(DESA_MD_AVIS)) ? 1 : 0;
}
