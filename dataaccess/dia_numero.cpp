/*
 * Converts between calendar dates and day numbers by counting whole days from a fixed zero day and
 * carrying the time of day as a share of 86,400,000 milliseconds. diaNumero and fechaHora mirror
 * each other: both treat the fraction as a distance from midnight without a sign of its own, so a
 * change to one needs the same change in the other. Dates written as text are cut into parts and
 * then pass through diaNumero, which holds the range checks.
 */
#include "dataaccess/dia_numero.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace {

constexpr long long kMilisegundosPorDia = 86'400'000;

constexpr std::chrono::sys_days kDiaCero{std::chrono::year{1899} / 12 / 30};

// The whole number written in s[desde, desde + largo), or -1 when that part is missing or holds
// anything but ASCII digits.
int parteNumerica(std::string_view s, size_t desde, size_t largo) {
    // Guards substr, which throws on a start past the end, and the read of parte[0] below.
    if (desde >= s.size()) {
        return -1;
    }
    const std::string_view parte = s.substr(desde, largo);
    int valor = 0;
    auto [fin, error] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
    // from_chars accepts a leading minus, so it is refused here; the test of fin refuses digits
    // followed by something else, such as "1x".
    if (error != std::errc() || fin != parte.data() + parte.size() || parte[0] == '-') {
        return -1;
    }
    return valor;
}

}  // namespace

std::optional<double> diaNumero(int anio, int mes, int dia, int hora, int minuto, int segundo,
                                int milisegundo) {
    using namespace std::chrono;
    if (anio < 1 || anio > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > 31 || hora < 0 ||
        hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 || milisegundo < 0 ||
        milisegundo > 999) {
        return std::nullopt;
    }
    const year_month_day fecha{year{anio}, month{static_cast<unsigned>(mes)},
                               day{static_cast<unsigned>(dia)}};
    if (!fecha.ok()) {
        return std::nullopt;  // 31 April, 29 February of a common year
    }
    const double dias = static_cast<double>((sys_days{fecha} - kDiaCero).count());
    const double fraccion =
        static_cast<double>(((hora * 60LL + minuto) * 60 + segundo) * 1000 + milisegundo) /
        kMilisegundosPorDia;
    // 29 December 1899 at 06:00 has dias -1 and fraccion 0.25, giving -1.25; adding them would
    // give -0.75, which fechaHora reads as 30 December at 18:00.
    return dias < 0 ? dias - fraccion : dias + fraccion;
}

TFechaHora fechaHora(double numero) {
    using namespace std::chrono;
    double entero = std::trunc(numero);
    long long ms = std::llround(std::fabs(numero - entero) * kMilisegundosPorDia);
    long long dias = static_cast<long long>(entero);
    // Rounding can reach a full day: -2.999999999999 has whole part -2 and rounds to 86,400,000
    // ms, so it becomes day -1 at 00:00.
    if (ms >= kMilisegundosPorDia) {
        ms -= kMilisegundosPorDia;
        ++dias;  // the next calendar day, whichever way the whole part counts
    }
    const year_month_day fecha{kDiaCero + days{dias}};
    TFechaHora resultado;
    resultado.anio = static_cast<int>(fecha.year());
    resultado.mes = static_cast<int>(static_cast<unsigned>(fecha.month()));
    resultado.dia = static_cast<int>(static_cast<unsigned>(fecha.day()));
    resultado.hora = static_cast<int>(ms / 3'600'000);
    resultado.minuto = static_cast<int>(ms / 60'000 % 60);
    resultado.segundo = static_cast<int>(ms / 1000 % 60);
    resultado.milisegundo = static_cast<int>(ms % 1000);
    return resultado;
}

double diaDeAnioMesDia(std::string_view s) {
    const int anio = parteNumerica(s, 0, 4);
    const int mes = parteNumerica(s, 4, 2);
    const int dia = parteNumerica(s, 6, 2);
    if (anio < 0 || mes < 0 || dia < 0) {
        return 0.0;
    }
    // "20210229" passes the digit checks but is no real date, so it also ends as 0.
    return diaNumero(anio, mes, dia).value_or(0.0);
}
