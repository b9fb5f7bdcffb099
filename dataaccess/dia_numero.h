#pragma once

// Day numbers: a date and time as the count of days since 30 December 1899, with the time of
// day as the fraction (1.5 is 31 December 1899 at noon). Before that day the whole part counts
// backwards and the fraction still counts forward from midnight (-1.25 is 29 December 1899 at
// 06:00), as date-time values of the host system's tables are kept.

#include <optional>
#include <string_view>

struct TFechaHora {
    int anio = 1899;
    int mes = 12;
    int dia = 30;
    int hora = 0;
    int minuto = 0;
    int segundo = 0;
    int milisegundo = 0;
};

// The day number of a calendar date and time; nullopt when any part is out of range (years
// 1 to 9999, hours 0 to 23, minutes and seconds 0 to 59, milliseconds 0 to 999).
std::optional<double> diaNumero(int anio, int mes, int dia, int hora = 0, int minuto = 0,
                                int segundo = 0, int milisegundo = 0);

// The calendar date and time of a day number, to the nearest millisecond (a time that rounds
// to 24:00 is midnight of the next day). REQUIRES: a finite day number of a year 1 to 9999.
TFechaHora fechaHora(double diaNumero);

// The day number of a date written as eight digits year, month, day ("20201225"): characters
// 1-4 are the year, 5-6 the month, 7-8 the day, each all ASCII digits. 0 (30 December 1899) when
// they do not make a valid date or a part is missing; characters after the eighth are ignored.
double diaDeAnioMesDia(std::string_view s);
