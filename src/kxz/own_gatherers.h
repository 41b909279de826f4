// The gatherers that come with the library, by kind of file: DBF tables, HTML pages and the
// kinds of kxz/gather_companions.h. They stand above the dependency list that dispatches to them.
#pragma once

// Installs the gatherers that come with the library (the library's start-up call makes it).
void InstallaGestorsDependenciesPropis();
// Forgets every installed gatherer, keeping the library's own (tests).
void ReiniciaGestorsDependencies();
