// The test-support library (kx_test_support), linked into every test program. A test of a new
// folder starts from here: include the headers it needs as "helpers/....h".
//
//   message_fixture.h  ProvaAmbMissatges, the ground most fixtures stand on: a private folder
//                      per test (with the library's temporary folder), the real message tables of
//                      data/ in English and the box recorder, put back after the test with the
//                      units' own state (ReiniciaEstatProva); helpers to name, write and read the
//                      folder's files, read the boxes and run Python and the other tools.
//                      IniciaMissatgesProva for fixtures that only need the tables.
//   drives.h           UnitatsProva: drives, UNC root, registry file and TMPDIR of the test.
//   layer_tables.h     Fixture tables written by shapelib's dbfcreate/dbfadd and Python's dbf.
//   configparser.h     Python's configparser reading the INI files the library writes.
//   odbc_source.h      The ODBC driver manager with the SQLite driver, and SQLite databases.
//   local_servers.h    HTTP and FTP servers on 127.0.0.1 and the internet layer set to reach them.
//   fixed_clock.h      The fixed clock of written dates (2024-03-05 14:07 UTC) and a pinned
//                      time zone.
//
// Below them, header-only: kx_test_folder.h (the private folder), kx_test_records.h (file bytes
// and box texts), kx_test_process.h (running a tool), kx_test_full_disk.h (a disk that fills up),
// kx_test_unprivileged.h (a child process that folder permissions stop), kx_test_syscall_filter.h
// (tests run again in a child whose system calls a filter refuses). Messages are named by
// descriptor from the generated headers ("messages/general.h": msg_general::X).
#pragma once

#include "helpers/configparser.h"
#include "helpers/drives.h"
#include "helpers/fixed_clock.h"
#include "helpers/layer_tables.h"
#include "helpers/local_servers.h"
#include "helpers/message_fixture.h"
#include "helpers/odbc_source.h"
