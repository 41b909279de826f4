#include "topogen/transfer_driver.h"

#include "docrel/doc_utilities.h"
#include "docrel/vector_doc.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/layer_metadata_copy.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "topogen/attribute_transfer.h"
#include "vector/layer_families.h"
#include "vector/layer_tables.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool EsExt(const char *ext, const char *quina)
{
    return ext && KxIgualsSenseCas1252(ext, quina);
}

std::string Text(const char *t)
{
    return t ? t : "";
}

bool Existeix(const std::string &cami)
{
    return ComprovaAccesFitxer(cami.c_str(), 0) == 0;
}

void OblidaINI(const std::string &fitxer)
{
    // The file is replaced next: nothing depends on the write-back, and a model whose write-back
    // ran out of memory goes too, else it would write the file again later.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer.c_str());
    OblidaFitxerINI(fitxer.c_str());
}

// The working file takes the target's place by a rename over it, so that the target is always
// whole; with backups the target is first copied to its backup.
bool Substitueix(const std::string &treball, const std::string &desti, const std::string &copia)
{
    if (!copia.empty() && Existeix(desti))
    {
        if (Existeix(copia) && EsborraFitxer(copia.c_str()) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, copia.c_str());
            return false;
        }
        if (CopiaFitxer(desti.c_str(), copia.c_str(), 1) != 0) return false;
    }
    if (!SubstitueixFitxerPerTemporal(treball.c_str(), desti.c_str()))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
        return false;
    }
    return true;
}

std::string SenseExtensio(const std::string &cami)
{
    const char *s = DonaCamiSenseExtensio(cami.c_str()); // a static buffer
    return s ? s : "";
}

// The working layer file and its old documentation file, where they exist. One that cannot be
// removed now goes when the operation ends, or else with the next use of the temporary folder.
void EsborraDocTreball(const TRANSFERENCIA_ATRIBUTS *t)
{
    const std::string treball = Text(t->NomResultat);
    const char *doc = DonaExtensioDocVectorDeTipus(t->ExtensioResultat);
    for (const std::string &fitxer :
         {treball + "." + t->ExtensioResultat, doc ? treball + doc : std::string()})
        if (!fitxer.empty() && Existeix(fitxer)) DescartaFitxerTemporal(fitxer.c_str());
}

// A run in place that failed: its working table, ".rel" and files are temporary files, none left
// behind.
void DescartaTreball(const TRANSFERENCIA_ATRIBUTS *t)
{
    for (const char *sufix :
         {DonaNomTaulaCapa(t->ExtensioResultat), DonaSufixRelDeExtensio(t->ExtensioResultat)})
    {
        std::string f = Text(t->NomResultat) + sufix;
        OblidaINI(f);
        if (Existeix(f)) DescartaFitxerTemporal(f.c_str());
    }
    EsborraDocTreball(t);
}

int ResultatAlLlocDelReceptor(TRANSFERENCIA_ATRIBUTS *t)
{
    const std::string receptor = Text(t->NomReceptor), treball = Text(t->NomResultat);
    const char *sufix_taula = DonaNomTaulaCapa(t->ExtensioReceptor);
    const char *sufix_rel = DonaSufixRelDeExtensio(t->ExtensioReceptor);
    const bool copies = t->Indicadors & TRANSFER_COPIES_SEGURETAT;
    const std::string taula = receptor + sufix_taula, rel = receptor + sufix_rel;
    OblidaINI(rel);
    OblidaINI(treball + sufix_rel);
    if (copies) OblidaINI(SenseExtensio(rel) + ".bk2");
    if (!Substitueix(treball + DonaNomTaulaCapa(t->ExtensioResultat), taula,
                     copies ? SenseExtensio(taula) + ".bk1" : ""))
        return 1;
    if (!Substitueix(treball + DonaSufixRelDeExtensio(t->ExtensioResultat), rel,
                     copies ? SenseExtensio(rel) + ".bk2" : ""))
        return 1;
    OblidaINI(rel);
    // The working layer file that held the name is no longer needed, nor the documentation the
    // metadata writer made for it when the receptor is in the older layout (the receptor keeps
    // its own).
    EsborraDocTreball(t);
    return 0;
}

int ResultatComACapa(TRANSFERENCIA_ATRIBUTS *t)
{
    const std::string receptor = Text(t->NomReceptor), resultat = Text(t->NomResultat);
    const std::string fitxer_rec = receptor + "." + t->ExtensioReceptor;
    const std::string fitxer_res = resultat + "." + t->ExtensioResultat;
    char rel[MIDA_CAMI];
    DonaCamiAbsolut(rel, (receptor + DonaSufixRelDeExtensio(t->ExtensioReceptor)).c_str());
    const bool nod = EsExt(t->ExtensioReceptor, "nod");
    if (!EsREL4(rel))
    {
        if (nod)
            return ConverteixNodesEnPunts(resultat.c_str(), receptor.c_str(), 3) ||
                           CopiaDocNodsAPunts(resultat.c_str(), receptor.c_str())
                       ? 1
                       : 0;
        if (CopiaFitxer(fitxer_rec.c_str(), fitxer_res.c_str(), 1) ||
            CopiaDocCapa(resultat.c_str(), t->ExtensioResultat, receptor.c_str(), t->ExtensioReceptor))
            return 1;
        // An arc layer is its arcs and its nodes: the node file, and its documentation where there is
        // one, go with the arcs (the arc file alone would be no layer).
        const std::string nod_rec = receptor + ".nod";
        if (EsExt(t->ExtensioReceptor, "arc") && Existeix(nod_rec) &&
            (CopiaFitxer(nod_rec.c_str(), (resultat + ".nod").c_str(), 1) ||
             (Existeix(receptor + DonaExtensioDoc("nod")) &&
              CopiaDocCapa(resultat.c_str(), "nod", receptor.c_str(), "nod"))))
            return 1;
        return 0;
    }
    if (nod && t->Criteri != 3) return ConverteixNodesEnPunts(resultat.c_str(), receptor.c_str(), 1) ? 1 : 0;
    if (nod && t->CreacioNodes)
    {
        std::string rel_res = resultat + DonaSufixRelDeExtensio(t->ExtensioResultat);
        uint32_t r = CopiaMetaDadesFitxer(rel_res.c_str(), rel, 1);
        OblidaINI(rel_res);
        OblidaINI(rel);
        return r ? 1 : 0;
    }
    if (nod)
    {
        if (CopiaCapaArcsPoligons(fitxer_res.c_str(), fitxer_rec.c_str(),
                                  EsExt(t->ExtensioResultat, "pol") ? 1 : 0))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, fitxer_res.c_str());
            return 1;
        }
        // A point result takes the nodes as points (a node file copied under ".pnt" would be no
        // point file).
        return EsExt(t->ExtensioResultat, "pnt") &&
                       ConverteixNodesEnPunts(resultat.c_str(), receptor.c_str(), 1)
                   ? 1
                   : 0;
    }
    if (EsExt(t->ExtensioReceptor, "arc"))
        return CopiaCapaArcsPoligons(fitxer_res.c_str(), fitxer_rec.c_str(), COPIA_CAPA_SENSE_TAULA_ARCS) ? 1
                                                                                                          : 0;
    if ((t->Indicadors & TRANSFER_COPIA_ARCS) &&
        CopiaCapaArcsPoligons(fitxer_res.c_str(), fitxer_rec.c_str(), COPIA_CAPA_REL_POL_EXISTENT))
        return 1;
    return CopiaFitxer(fitxer_rec.c_str(), fitxer_res.c_str(), 1) ? 1 : 0;
}
} // namespace

int ExecutaTransferenciaAtributs(TRANSFERENCIA_ATRIBUTS *t)
{
    const std::string receptor = Text(t->NomReceptor) + "." + t->ExtensioReceptor;
    const bool al_lloc =
        t->CamiResultat && EsMateixFitxer(t->CamiResultat, receptor.c_str(), false, nullptr) == 1;
    std::string treball;
    // The working layer's file, reserved as a temporary file: the journals open now name it, so that
    // its table and ".rel" beside it go with it when the process dies. It goes on every way out.
    struct RESERVA
    {
        std::string nom;
        ~RESERVA()
        {
            if (!nom.empty() && Existeix(nom)) DescartaFitxerTemporal(nom.c_str());
        }
    } reserva;
    if (al_lloc)
    {
        const std::string carpeta = DonaDirectoriDeCami(t->CamiResultat); // a static buffer
        char *nom = CreaNomFitxerUnicReservat(carpeta.c_str(),
                                              (std::string("TMP.") + t->ExtensioReceptor).c_str(), true);
        if (!nom) return 1;
        treball = reserva.nom = nom;
        free(nom);
    }
    else
        treball = Text(t->CamiResultat);
    free(t->NomResultat);
    t->NomResultat = strdup(SenseExtensio(treball).c_str());
    if (!t->NomResultat)
    {
        MostraSenseMemoria();
        return 1;
    }
    char ext[MIDA_CAMI] = "";
    DonaExtensio(ext, sizeof ext, treball.c_str());
    snprintf(t->ExtensioResultat, sizeof t->ExtensioResultat, "%.5s", ext);
    if (!t->ExtensioResultat[0])
    {
        std::string text = DonaTextMissatge(msg_general::Fitxer_sense_extensio_valida) + "\n" + treball;
        MostraError(text.c_str());
        return 1;
    }
    if (!al_lloc && EsExt(t->ExtensioReceptor, "nod"))
    {
        if (!EsExt(t->ExtensioResultat, "pnt") && !EsExt(t->ExtensioResultat, "nod"))
        {
            MostraErrorMissatge(msg_general::FormatIncorrecte_s, treball.c_str());
            return 1;
        }
    }
    else if (!EsExt(t->ExtensioResultat, t->ExtensioReceptor))
    {
        MostraErrorMissatge(msg_general::Extensions_receptor_resultat_iguals);
        return 1;
    }
    if (t->FitxerVincles && EsExt(t->FitxerVincles, "NUL"))
    {
        if (t->VinclesPropis) free(t->FitxerVincles);
        t->FitxerVincles = nullptr;
        t->VinclesPropis = false;
    }
    else if (t->FitxerVincles)
    {
        if (al_lloc)
        {
            std::string text = DonaTextMissatge(msg_general::BD_resultat_igual_receptor) + "\n" +
                               DonaTextMissatge(msg_general::Camps_receptor_no_vinculats_perduts) + "\n" +
                               DonaTextMissatge(msg_general::Segur_q_vols_continuar);
            MostraError(text.c_str());
            return 1;
        }
        char absolut[MIDA_CAMI];
        DonaCamiAbsolut(absolut, t->FitxerVincles);
        char *copia = strdup(absolut);
        if (!copia)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (t->VinclesPropis) free(t->FitxerVincles);
        t->FitxerVincles = copia;
        t->VinclesPropis = true;
    }
    if (TransfereixAtributs(t) != 0)
    {
        if (al_lloc) DescartaTreball(t);
        return 1;
    }
    AlliberaVeinsPropers(t);
    if (al_lloc ? ResultatAlLlocDelReceptor(t) : ResultatComACapa(t))
    {
        // What did not take the receptor's place goes.
        if (al_lloc) DescartaTreball(t);
        return 1;
    }
    free(t->NomResultat);
    t->NomResultat = nullptr;
    return 0;
}
