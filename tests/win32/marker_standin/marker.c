// A stand-in library of the loader tests: loading it runs its constructor, which appends the path
// the library was mapped from to the file named by KX_MARCA_BIBLIOTEQUES, so that a test sees
// which files had code run.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void kxmarca_carregada(void)
{
    const char *marques = getenv("KX_MARCA_BIBLIOTEQUES");
    Dl_info info;
    if (!marques || !dladdr((void *)&kxmarca_carregada, &info) || !info.dli_fname) return;
    FILE *f = fopen(marques, "a");
    if (!f) return;
    fprintf(f, "%s\n", info.dli_fname);
    fclose(f);
}

int kxmarca_funcio(void)
{
    return 1;
}
