// The backend without a user: every box takes its default button and every dialog its default
// button, each one told on standard error; common dialogs are cancelled.

#include "win32/ui_backend.h"

namespace
{
void Inicia(const char *) {}

int Caixa(HWND, const char *text, const char *titol, UINT estil)
{
    int r = KxBotoPerDefecte(estil);
    KxAvisaCaixa(text, titol, r);
    return r;
}

void So(UINT) {}

bool OrdreDialeg(KX_PREGUNTA_DIALEG &p, std::string &ordre)
{
    ordre = "ok";
    KxInformaDialeg(p.dialeg, "nobody to answer: the default button");
    return true;
}

bool RespostaComuna(const KX_PREGUNTA_COMUNA &, std::string &)
{
    return false;
}
} // namespace

const KX_OPERACIONS_UI KX_UI_OPS_DEFECTE = {.tipus = KX_UI_DEFECTE,
                                            .inicia = Inicia,
                                            .caixa = Caixa,
                                            .so = So,
                                            .ordre_dialeg = OrdreDialeg,
                                            .ordres_utf8 = false,
                                            .resposta_comuna = RespostaComuna,
                                            .sense_resposta = KxNinguNoRespon,
                                            .grava = false};
