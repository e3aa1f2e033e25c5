/*
 * Makes reproducible rows of Polish names and phone numbers without storing any. A row number and
 * a salt are mixed into one 64-bit value, and different parts of that value choose the surname,
 * the sex, the first name and the phone digits. The same pair therefore gives the same row each
 * time, in any order of calls. Random uses the same mixing over a counter.
 */
#include "bench/engines/polish_rows.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace qv::bench {
namespace {

// Common Polish surnames in their masculine form; -ski, -cki and -dzki take -ska, -cka
// and -dzka for women, the rest stay.
constexpr std::string_view kSurnames[] = {
    "Nowak", "Kowalski", "Wiśniewski", "Wójcik", "Kowalczyk", "Kamiński", "Lewandowski", "Zieliński",
    "Szymański", "Woźniak", "Dąbrowski", "Kozłowski", "Jankowski", "Mazur", "Wojciechowski", "Kwiatkowski",
    "Krawczyk", "Kaczmarek", "Piotrowski", "Grabowski", "Zając", "Pawłowski", "Michalski", "Król",
    "Wieczorek", "Jabłoński", "Wróbel", "Nowakowski", "Majewski", "Olszewski", "Stępień", "Malinowski",
    "Jaworski", "Adamczyk", "Dudek", "Nowicki", "Pawlak", "Górski", "Witkowski", "Walczak",
    "Sikora", "Baran", "Rutkowski", "Michalak", "Szewczyk", "Ostrowski", "Tomaszewski", "Pietrzak",
    "Zalewski", "Wróblewski", "Marciniak", "Jasiński", "Zawadzki", "Bąk", "Jakubowski", "Sadowski",
    "Duda", "Włodarczyk", "Wilk", "Chmielewski", "Borkowski", "Sokołowski", "Szczepański", "Sawicki",
    "Lis", "Kucharski", "Kalinowski", "Wysocki", "Mazurek", "Kubiak", "Kołodziej", "Czarnecki",
    "Konieczny", "Czerwiński", "Sobczak", "Głowacki", "Zakrzewski", "Krajewski", "Kołodziejczyk", "Laskowski",
    "Urbański", "Kozieł", "Ziółkowski", "Błaszczyk", "Gajewski", "Szulc", "Makowski", "Kaczmarczyk",
    "Baranowski", "Cieślak", "Szczepaniak", "Przybylski", "Kowalewski", "Wasilewski", "Kozak", "Żak",
    "Rogalski", "Żukowski", "Łukasik", "Ćwiek", "Śliwa", "Ślusarczyk", "Żurek", "Łuczak",
    "Żmuda", "Ścibor", "Gołębiowski", "Piątek", "Grzelak", "Kędzierski", "Pająk", "Świątek",
};

constexpr std::string_view kMaleNames[] = {
    "Jan", "Piotr", "Krzysztof", "Andrzej", "Tomasz", "Paweł", "Michał", "Marcin", "Grzegorz", "Józef",
    "Łukasz", "Adam", "Zbigniew", "Jerzy", "Tadeusz", "Mateusz", "Dariusz", "Mariusz", "Wojciech", "Ryszard",
    "Jakub", "Henryk", "Robert", "Kazimierz", "Jacek", "Maciej", "Kamil", "Stanisław", "Marek", "Rafał",
    "Sławomir", "Bartłomiej", "Zdzisław", "Mirosław", "Szymon", "Przemysław", "Wiesław", "Władysław",
    "Bogdan", "Dawid",
};

// Chosen together with the feminine form of the surname, so the two parts of a name agree.
constexpr std::string_view kFemaleNames[] = {
    "Anna", "Maria", "Katarzyna", "Małgorzata", "Agnieszka", "Barbara", "Ewa", "Krystyna", "Elżbieta",
    "Magdalena", "Joanna", "Zofia", "Monika", "Teresa", "Danuta", "Natalia", "Karolina", "Marta", "Beata",
    "Dorota", "Halina", "Janina", "Jadwiga", "Aleksandra", "Irena", "Grażyna", "Iwona", "Paulina", "Justyna",
    "Bożena", "Urszula", "Renata", "Agata", "Helena", "Sylwia", "Łucja", "Żaneta", "Ilona", "Wanda",
    "Stanisława",
};

// Kowalski becomes Kowalska and Zawadzki becomes Zawadzka, while Nowak is returned as it is. The
// replaced letter is a plain i of one byte, so changing the last byte keeps the UTF-8 text valid.
std::string feminine(std::string_view surname) {
  std::string s(surname);
  for (std::string_view ending : {"ski", "cki", "dzki"}) {
    if (s.size() > ending.size() && s.ends_with(ending)) {
      s.back() = 'a';
      return s;
    }
  }
  return s;
}

// The SplitMix64 step. Each operation can be undone, so different inputs give different results,
// and the addition at the start keeps 0 from mapping to 0.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

// The state just counts up, wrapping at 64 bits; the mixing makes the values look random.
uint64_t Random::next() { return mix(state_++); }

PolishRow polishRow(uint64_t i, uint64_t salt) {
  // The multiplier is odd, so under one salt different row numbers give different values of h. The
  // rows themselves can still repeat, as the lists are short.
  const uint64_t h = mix(i * 0x2545F4914F6CDD1Dull + salt);
  const std::string_view surname = kSurnames[h % std::size(kSurnames)];
  // Bit 20 decides the sex, and the bits above it pick the first name, so that the choice within a
  // list does not depend on the bit that chose the list.
  const bool woman = (h >> 20) & 1;
  const uint64_t pick = h >> 21;
  PolishRow row;
  if (woman) {
    row.nameUtf8 = feminine(surname);
    row.nameUtf8 += ' ';
    row.nameUtf8 += kFemaleNames[pick % std::size(kFemaleNames)];
  } else {
    row.nameUtf8 = surname;
    row.nameUtf8 += ' ';
    row.nameUtf8 += kMaleNames[pick % std::size(kMaleNames)];
  }
  const uint64_t digits = (h >> 32) % 100000000ull;  // a mobile number 5xx..8xx
  // The remainder 0 to 3 sets the first digit to 5 to 8, and the other eight digits come from the
  // upper half of h. A remainder of 2 with digits 1234567 gives 701234567.
  const uint64_t number = 500000000ull + (h >> 8) % 4 * 100000000ull + digits;
  char phone[24];
  // Splits the nine digits into threes: 701234567 becomes +48 701 234 567. The zero padding keeps
  // groups such as 005 at full width, and the 15 characters with their null fit the array.
  std::snprintf(phone, sizeof phone, "+48 %03llu %03llu %03llu", static_cast<unsigned long long>(number / 1000000),
                static_cast<unsigned long long>(number / 1000 % 1000), static_cast<unsigned long long>(number % 1000));
  row.phoneUtf8 = phone;
  return row;
}

}  // namespace qv::bench
