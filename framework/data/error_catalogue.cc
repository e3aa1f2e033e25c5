/*
 * Turns a built-in list of Polish messages into one compact byte table and hands out a view of it.
 * The source texts are UTF-8; on first use they are converted to code page 1250 and packed by
 * encodeCatalogue, which also accepts rows from elsewhere. The table starts with a row count,
 * followed by the rows one after another with no index, so a reader has to walk them in order. The
 * packed table is built once and kept until the program ends.
 */
#include "framework/data/error_catalogue.h"

#include "platform/codepage.h"

namespace qv::framework {
namespace {

// Holds plain pointers to literals, so the list below can be a compile-time constant. Markers such
// as %File are ordinary text here and go into the table unchanged.
struct SourceRow {
  uint16_t id;
  uint8_t severity;
  const char* title;  // UTF-8
  const char* text;
};

// The built-in messages, in the order the table stores them.
constexpr SourceRow kBuiltIn[] = {
    {27, 5, "Błędny indeks", "%File - indeks pliku jest nieprawidłowy. Musi zostać wygenerowany na nowo."},
    {26, 3, "Indeks nie został wygenerowany", "Błąd: (%ErrorText) podczas naprawy indeksu pliku %File."},
    {10, 3, "Błąd tworzenia pliku", "Błąd: (%ErrorText) tworzenia pliku %File."},
    {24, 5, "Nie zdefiniowana procedura", "Procedura %Message nie została jeszcze zdefiniowana."},
    {17, 5, "Błąd zakresu", "Wartość pola %Field musi być mniejsza niż %Message."},
    {18, 5, "Błąd zakresu", "Wartość pola %Field musi być większa od %Message."},
    {16, 5, "Błąd zakresu", "Wartość pola %Field musi zawierać się między %Message."},
    {14, 5, "Błąd zawartości pola", "Wartość pola %Field musi występować w pliku %Message."},
    {31, 5, "Błąd aktualizacji rekordu",
     "Rekord jest powiązany z rekordem pliku %File. Powiązane pole(a) są chronione przed aktualizacją; "
     "przywrócono ich początkowe wartości."},
    {30, 5, "Błąd usuwania danych",
     "Rekord jest powiązany z rekordem z pliku %File. Nie może zostać usunięty dopóty, dopóki to powiązanie istnieje."},
    {4, 5, "Błąd dopisywania rekordu", "Wystąpił błąd podczas tworzenia rekordu. Błąd: %ErrorText."},
    {6, 5, "Rekord nie został zaktualizowany", "Ten rekord został zaktualizowany na innej stacji. "},
    {7, 5, "Rekord nie został zaktualizowany",
     "Rekord został zmieniony na innej stacji roboczej. Wprowadzone zmiany mogą zostać wyświetlone po wciśnięciu "
     "przycisku Przywróć lub klawisza Ctrl+' ."},
    {34, 1, "Błąd aktualizacji rekordu",
     "Wystąpił błąd podczas aktualizacji rekordu. Czy chcesz spróbować zapisać go ponownie?"},
    {33, 1, "Błąd usuwania rekordu",
     "Wystąpił błąd podczas próby usunięcia rekordu. Czy chcesz spróbować usunąć go ponownie?"},
    {20, 5, "Niewłaściwe wywołanie", "Ten formularz nie może zostać użyty do dopisywania rekordów"},
    {38, 5, "Niewłaściwe wywołanie", "Ten formularz nie może zostać użyty do aktualizacji rekordów"},
    {12, 5, "Niewłaściwe wywołanie", "Ten formularz nie może zostać użyty do usuwania rekordów"},
    {8, 1, "Wprowadzone zmiany utracono", "Na pewno chcesz anulować?"},
    {13, 5, "Błąd duplikacji indeksu", "Dopisanie rekordu powoduje duplikowanie wartości indeksu:  %Message"},
    {32, 1, "Błąd autoinkrementacji",
     "Próba automatycznej numeracji rekordu nie powiodła się.  Błąd: %ErrorText. Spróbować ponownie?"},
    {19, 5, "Błąd ładowania pliku", "%File Błąd ładowania pliku.  Błąd: %ErrorText."},
    {36, 1, "Początek pliku", "Osiągnięto początek pliku. Chcesz zacząć jeszcze raz od końca?"},
    {37, 1, "Koniec pliku", "Osiągnięto koniec pliku. Chcesz zacząć jeszcze raz od początku?"},
    {23, 3, "Błąd dostępu do pliku", "Plik (%File) nie może zostać otwarty.  Błąd: %ErrorText."},
    {25, 5, "Rekord nie został zaktualizowany",
     "Wystąpił błąd (%ErrorText) podczas próby aktualizacji rekordu w pliku %File."},
    {11, 5, "Rekord nie został usunięty",
     "Wystąpił błąd (%ErrorText) podczas próby usunięcia rekordu z pliku %File."},
    {9, 1, "Potwierdź usuwanie", "Na pewno chcesz usunąć ten rekord?"},
    {35, 1, "Zapisz rekord", "Chcesz zapisać zmiany wprowadzone w rekordzie?"},
    {21, 5, "Transkacja została anulowana",
     "Błąd: (%ErrorText) podczas próby dostępu do ramki transakcji na pliku %File."},
    {1, 5, "Błąd pobierania rekordu",
     "Błąd: (%ErrorText) podczas próby dostępu do rekordu w pliku %File file.  Powrót do poprzedniego okna."},
    {40, 5, "Błąd otwarcia widoku",
     "Błąd: (%ErrorText) podczas próby otwarcia bieżącego widoku. Filtry i ograniczenia zostały zignorowane."},
    {3, 1, "Dopisano rekord", "Rekord został dopisany do pliku. Chcesz dodać następny?"},
    {28, 5, "Nie odczytano rekordu", "Nastąpiła próba odczytu rekordu zablokowanego przez inną stację roboczą"},
    {5, 5, "Dopisać nowy rekord?", "Nie znaleziono pasującego rekordu, chcesz utworzyć nowy?"},
    {15, 5, "Błąd wartości", "Wartość pola %Field musi występować w liście: %Message."},
    {22, 5, "Brak rekordów", "Brak rekordów do przetwarzania"},
    {2, 5, "Zabroniony dostęp",
     "Brak możliwość zapisywania do pliku %File, próba otwarcia w trybie tylko-do-odczytu."},
    {39, 2, "Błąd dostępu do pliku", "Nastąpiła próba dostępu do pliku (%File) przed jego otwarciem"},
    {41, 5, "Nieobsługiwana kolumna QBE",
     "Zapisana kolumna QBE %Field nie jest obsługiwana. Zostanie usunięta z zapytania"},
};

void put16(std::string* out, unsigned v) {
  // Low byte first, whatever the machine's own byte order: 300 is written as 44 and then 1. Bits
  // above the sixteenth are dropped, so callers keep the value within 65535.
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putText(std::string* out, const std::string& s) {
  // The length is stored in a single byte, so a longer text is cut to 255 bytes. The limit applies
  // to the encoded bytes; in code page 1250 one byte is one character, so a cut cannot split a
  // letter.
  size_t n = s.size() > 255 ? 255 : s.size();
  out->push_back(static_cast<char>(n));
  out->append(s, 0, n);
}

}  // namespace

std::string encodeCatalogue(const std::vector<CatalogueRow>& rows) {
  std::string out;
  // The count written here and the limit of the loop below must agree, or a reader would expect
  // more or fewer rows than follow. No rows at all give just two zero bytes.
  put16(&out, static_cast<unsigned>(rows.size() > 65535 ? 65535 : rows.size()));
  for (size_t i = 0; i < rows.size() && i < 65535; ++i) {
    // A row is the id in two bytes, the severity in one, then the title and the text, each after
    // its length byte. Message 8 has a title of 27 characters and a text of 25, so it takes 2 + 1
    // + 28 + 26 = 57 bytes in code page 1250.
    put16(&out, rows[i].id);
    out.push_back(static_cast<char>(rows[i].severity));
    putText(&out, rows[i].title);
    putText(&out, rows[i].text);
  }
  return out;
}

std::string_view builtInCatalogue() {
  // Built by the first call; the language guarantees that threads arriving together wait for that
  // one build. The string is never deleted, so views of it remain valid even while other static
  // objects are being destroyed.
  static const std::string* table = [] {
    const platform::CodePage* cp = platform::CodePage::get(1250);
    std::vector<CatalogueRow> rows;
    for (const SourceRow& r : kBuiltIn) {
      CatalogueRow row{r.id, r.severity, {}, {}};
      // Converted before encoding, because the length bytes must count code page bytes. A Polish
      // letter such as "ł" takes two bytes in UTF-8 but one in code page 1250.
      cp->fromUtf8(r.title, &row.title);
      cp->fromUtf8(r.text, &row.text);
      rows.push_back(std::move(row));
    }
    return new std::string(encodeCatalogue(rows));
  }();
  // The view refers to the stored string without copying it, so later calls cost almost nothing
  // and callers have nothing to free.
  return *table;
}

}  // namespace qv::framework
