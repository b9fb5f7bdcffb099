#pragma once

// The local time of the machine, broken down, for the time stamps of logs, tables and records.

#include <chrono>

struct THoraLocal {
    int anio = 1970;
    int mes = 1;  // 1 to 12
    int dia = 1;  // 1 to 31
    int hora = 0;
    int minuto = 0;
    int segundo = 0;
    int milisegundo = 0;  // 0 to 999
};

// `instante` in the local time zone (the TZ setting, else the system's), to the whole millisecond
// at or before it.
THoraLocal horaLocal(std::chrono::system_clock::time_point instante);

// This moment in the local time zone.
THoraLocal horaLocalAhora();
