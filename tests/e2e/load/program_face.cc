/*
 * Holds the captions, control numbers and button answers by which one scripted user can drive
 * either program. Each face is built once, on first use, and lives until the process ends, so
 * callers may keep the reference.
 */
#include "tests/e2e/load/program_face.h"

namespace qv::load {

// The values are positional and must follow the field order in the header: for the test table 4 is
// the name entry, 6 the phone, 7 save, 8 cancel, -9 browse and -12 report.
const ProgramFace& testFace() {
  static const ProgramFace face{
      "test",
      "Aplikacja",
      {"Przeglądaj plik test", "Dopisywanie rekordu w pliku test", "Aktualizacja rekordu w pliku test", 4, 6, 7, 8,
       -9, -12},
      {"Przeglądaj plik pli", "Dopisywanie rekordu w pliku pli", "Aktualizacja rekordu w pliku pli", 4, 0, 5, 6,
       -10, -13},
      "Podgląd wydruku",
      "Potwierdź usuwanie",
      "Tak",
      {{"Wprowadzone zmiany utracono", "Tak"}, {"Zapisz rekord", "Nie"}},
      {{"Błąd usuwania rekordu", "Nie"}, {"Błąd aktualizacji rekordu", "Nie"}},
      {"Rekord nie został zaktualizowany"},
  };
  return face;
}

const ProgramFace& orvikFace() {
  static const ProgramFace face{
      "orvik",
      "Orvik",
      {"Browse the test File", "Adding a test Record", "Changing a test Record", 4, 6, 7, 8, -9, -12},
      {"Browse the pli File", "Adding a pli Record", "Changing a pli Record", 4, 0, 5, 6, -10, -13},
      "Report Preview",
      "Confirm Delete",
      "OK",
      {},
      {{"Record Update Error", "No"}},
      {"Record Was Not Updated"},
  };
  return face;
}

// parseTable and readLogs compare against these same spellings.
const char* tableName(Table t) { return t == Table::Test ? "TEST" : "PLI"; }

}  // namespace qv::load
