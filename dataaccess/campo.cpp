/*
 * Reads a stored column value as text or as a number, converting on each call and keeping no
 * result. The reads test for null first, since leerValor can leave text behind in a null field,
 * and look at the field's class before they parse. AsInteger narrows what AsLargeInt gives, so it
 * shares its rules for blanks, dates and bad text.
 */
#include "dataaccess/campo.h"

#include <climits>
#include <cmath>
#include <optional>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/db_error.h"

namespace {

DBError noNumerico(const std::string& campo, const std::string& valor) {
    return DBError("Field '" + campo + "': '" + valor + "' is not a number", "22018", 0);
}

}  // namespace

std::string TCampo::AsString() const {
    if (FNulo) {
        return "";
    }
    if (FClase == TClase::Decimal) {
        // Text that does not parse falls through and is returned as the driver wrote it.
        if (std::optional<double> numero = leerNumero(FValor); numero) {
            return formatoG15(*numero);
        }
    }
    return FValor;
}

long long TCampo::AsLargeInt() const {
    if (FNulo || enBlanco(FValor)) {
        return 0;
    }
    if (FClase == TClase::Fecha) {
        return static_cast<long long>(std::trunc(FDia));
    }
    // Tried before the double, which holds 53 bits: 9007199254740993 would become 9007199254740992
    // below.
    if (std::optional<long long> entero = leerEntero(FValor)) {
        return *entero;
    }
    std::optional<double> numero = leerNumero(FValor);
    if (!numero) {
        throw noNumerico(FNombre, FValor);
    }
    // Beyond +-2^63 the double cannot be converted; clamp first.
    const double truncado = std::trunc(*numero);
    // LLONG_MAX has no exact double; this literal is 2^63, one above it, so equality must clamp
    // too.
    if (truncado >= 9.2233720368547758e18) {
        return LLONG_MAX;
    }
    if (truncado <= -9.2233720368547758e18) {
        return LLONG_MIN;
    }
    return static_cast<long long>(truncado);
}

int TCampo::AsInteger() const {
    const long long valor = AsLargeInt();
    if (valor > INT_MAX) {
        return INT_MAX;
    }
    if (valor < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(valor);
}

double TCampo::AsFloat() const {
    if (FNulo || enBlanco(FValor)) {
        return 0.0;
    }
    if (FClase == TClase::Fecha) {
        return FDia;
    }
    std::optional<double> numero = leerNumero(FValor);
    if (!numero) {
        throw noNumerico(FNombre, FValor);
    }
    return *numero;
}
