/*
 * Breaks an instant down into local calendar fields, with the milliseconds taken apart first
 * because time_t carries whole seconds here.
 */
#include "base/hora_local.h"

#include <ctime>

THoraLocal horaLocal(std::chrono::system_clock::time_point instante) {
    using namespace std::chrono;
    const auto milisegundos = floor<milliseconds>(instante);
    // floor goes towards the past, so 1 ms before 1970 is second -1 plus 999 ms.
    const auto segundos = floor<seconds>(milisegundos);
    const std::time_t tiempo = system_clock::to_time_t(segundos);
    std::tm local{};
    localtime_r(&tiempo, &local);
    THoraLocal hora;
    hora.anio = local.tm_year + 1900;
    hora.mes = local.tm_mon + 1;
    hora.dia = local.tm_mday;
    hora.hora = local.tm_hour;
    hora.minuto = local.tm_min;
    hora.segundo = local.tm_sec;
    hora.milisegundo = static_cast<int>((milisegundos - segundos).count());
    return hora;
}

THoraLocal horaLocalAhora() {
    return horaLocal(std::chrono::system_clock::now());
}
