// Secrets kept out of what the lineage stores: the values of password-like switches of a command
// line ("/PWD=", "/PASSWORD=", "/CONTRASENYA=" ...) and the "PWD=" part of connection texts
// become "***", so that a ".rel" never holds a password that a run was given.
#pragma once

#include <string>

#define MASCARA_SECRET "***"

// 1 when a switch or parameter of this name carries a password (the name without its '/').
int EsIdentificadorSecret(const char *identificador);
// The command line (or any text of arguments) with every secret masked.
std::string EmmascaraSecretsLiniaOrdres(const char *text);
// The value of a switch that is not itself a password, with the passwords of a connection text
// it holds masked ("PWD=x" or "DSN=d;PWD=x" keep their keys, the passwords become "***").
std::string EmmascaraSecretsValor(const char *valor);
