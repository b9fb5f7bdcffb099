/*
 * Lets a repeated save or removal be recognised, and keeps a journal of such requests. The key
 * header is reduced to plain text, and the received fields become a canonical text whose digest
 * identifies what was sent. buscarClave fetches an earlier answer by device and key, while
 * grabarClave and grabarDiario insert rows from the same TEscritura, which must be filled in
 * beforehand. borrarVencidos trims both tables by age. The statements run on the caller's query
 * and nothing here commits, so that stays with the caller.
 */
#include "frame/zq_peticiones.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/formato_numeros.h"
#include "base/hora_local.h"
#include "base/texto.h"

namespace {

// A byte of 0x80 or more fails whether char is signed (negative) or unsigned (above 0x7e).
bool esAsciiImprimible(char c) {
    return c >= 0x20 && c <= 0x7e;
}

bool esBlanco(char c) {
    return c == ' ' || c == '\t';
}

// The characters of a structured-field string between its quotes; nothing when one is
// malformed (an escape of anything but " and \, a quote not escaped, no closing quote).
std::optional<std::string> cadenaEstructurada(std::string_view texto) {
    std::string salida;
    // Starts at 1 because the caller has already seen the opening quote.
    for (std::size_t i = 1; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '\\') {
            if (i + 1 >= texto.size() || (texto[i + 1] != '"' && texto[i + 1] != '\\')) {
                return std::nullopt;
            }
            salida += texto[++i];
        } else if (c == '"') {
            // The closing quote must be the last character: "abc" gives abc, but "abc"x gives
            // nothing.
            return i + 1 == texto.size() ? std::optional<std::string>(salida) : std::nullopt;
        } else {
            salida += c;
        }
    }
    return std::nullopt;
}

// Encoding "%" as well as the separators keeps the text unambiguous: a value a&b becomes a%26b and
// cannot pass for two pairs. A space is printable and stays as it is.
void agregarCodificado(std::string& salida, std::string_view texto) {
    static constexpr char kCifras[] = "0123456789ABCDEF";
    for (const char c : texto) {
        // Without the unsigned cast, a byte such as 0xC3 could be negative and index outside
        // kCifras.
        const auto byte = static_cast<unsigned char>(c);
        if (esAsciiImprimible(c) && c != '%' && c != '&' && c != '=' && c != '+') {
            salida += c;
        } else {
            salida += '%';
            salida += kCifras[byte >> 4];
            salida += kCifras[byte & 0x0f];
        }
    }
}

std::string textoDePares(const std::vector<std::pair<std::string, std::string>>& pares) {
    std::string salida;
    for (const auto& [nombre, valor] : pares) {
        // The empty test finds the first pair even if its name and value are empty, since each
        // pair adds at least "=".
        if (!salida.empty()) {
            salida += '&';
        }
        agregarCodificado(salida, nombre);
        salida += '=';
        agregarCodificado(salida, valor);
    }
    return salida;
}

// The local time of `instante` as "yyyy-mm-dd hh:mm:ss.zzz".
std::string fechaDiario(std::chrono::system_clock::time_point instante) {
    const THoraLocal t = horaLocal(instante);
    return conCeros(t.anio, 4) + "-" + conCeros(t.mes, 2) + "-" + conCeros(t.dia, 2) + " " +
           conCeros(t.hora, 2) + ":" + conCeros(t.minuto, 2) + ":" + conCeros(t.segundo, 2) + "." +
           conCeros(t.milisegundo, 3);
}

// DELETE of at most `cuantas` rows of `tabla` with a moment before `limite`, oldest first;
// `fila` names a row (rowid, ctid or the table's own key).
std::string borradoAcotado(TMotorSql motor, const std::string& tabla, const std::string& fila,
                           std::int64_t limite, int cuantas) {
    // The comparison is strict, so a row exactly at the limit is kept.
    const std::string condicion = "momento < " + std::to_string(limite);
    switch (motor) {
        case TMotorSql::MySQL:
            return "DELETE FROM " + tabla + " WHERE " + condicion + " ORDER BY momento LIMIT " +
                   std::to_string(cuantas);
        case TMotorSql::SQLite:
        case TMotorSql::PostgreSQL:
            // PostgreSQL's DELETE has no LIMIT, and SQLite's has one only when built with that
            // option, so a subquery picks the oldest rows first.
            return "DELETE FROM " + tabla + " WHERE " + fila + " IN (SELECT " + fila + " FROM " +
                   tabla + " WHERE " + condicion + " ORDER BY momento LIMIT " +
                   std::to_string(cuantas) + ")";
        default:
            return "DELETE FROM " + tabla + " WHERE " + condicion;
    }
}

}  // namespace

// Quoted and bare forms of the same text give the same key. Blanks are dropped only outside the
// quotes; those inside belong to the key.
std::optional<std::string> leerClaveIdempotencia(std::string_view valor) {
    while (!valor.empty() && esBlanco(valor.front())) {
        valor.remove_prefix(1);
    }
    while (!valor.empty() && esBlanco(valor.back())) {
        valor.remove_suffix(1);
    }
    std::optional<std::string> clave;
    if (!valor.empty() && valor.front() == '"') {
        clave = cadenaEstructurada(valor);
    } else {
        clave = std::string(valor);
    }
    // Length is measured after unescaping, so \" counts as one character towards the limit.
    if (!clave || clave->empty() || clave->size() > kClaveIdempotenciaMaxima ||
        !std::all_of(clave->begin(), clave->end(), esAsciiImprimible)) {
        return std::nullopt;
    }
    return clave;
}

std::string textoDeCampos(const TCamposWeb& campos) {
    return textoDePares(campos.pares());
}

std::string resumenSha256(std::string_view texto) {
    sha256_ctx contexto{};
    sha256_init(&contexto);
    sha256_update(&contexto, texto.size(), reinterpret_cast<const std::uint8_t*>(texto.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> resumen{};
    // The 32 digest bytes become two digits each, high half first: 0xa7 is written a7.
    sha256_digest(&contexto, resumen.size(), resumen.data());
    static constexpr char kCifras[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : resumen) {
        hex += kCifras[byte >> 4];
        hex += kCifras[byte & 0x0f];
    }
    return hex;
}

std::string resumenPeticion(std::string_view programa, std::string_view accion,
                            const TCamposWeb& campos) {
    // This is a copy, so sorting leaves the request's own order alone. b=2&a=1 and a=1&b=2 give
    // the same digest, and repeated names are ordered by value.
    auto pares = campos.pares();
    std::sort(pares.begin(), pares.end());
    // Line breaks part the program, the action and the fields; one inside a field is encoded as
    // %0A.
    return resumenSha256(std::string(programa) + "\n" + std::string(accion) + "\n" +
                         textoDePares(pares));
}

std::int64_t milisegundosEpoca(std::chrono::system_clock::time_point instante) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(instante.time_since_epoch())
        .count();
}

// Returns the stored digest without comparing it; the caller has to check it against the new
// request's.
std::optional<TClaveGuardada> buscarClave(TVelQuery& q, const std::string& dispositivo,
                                          const std::string& clave) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT resumen, respuesta FROM ZQM00050");
    q.SQL.Add("WHERE dispositivo = " + q.StrQuoted(dispositivo, true, true));
    q.SQL.Add("AND clave = " + q.StrQuoted(clave, true, true));
    q.SetActive(true);
    std::optional<TClaveGuardada> guardada;
    if (!q.Eof()) {
        // The values are taken before the query is closed.
        guardada = TClaveGuardada{.resumen = q.FieldByName("resumen").AsString(),
                                  .respuesta = q.FieldByName("respuesta").AsString()};
    }
    q.SetActive(false);
    return guardada;
}

// Call it only with a key present, as a missing one would be stored as empty text. The moment is
// the one in escritura, not the time of the insert.
void grabarClave(TVelQuery& q, const std::string& dispositivo, const TEscritura& escritura,
                 const std::string& respuesta) {
    nuevaSentencia(q);
    q.SQL.Add("INSERT INTO ZQM00050");
    q.SQL.Add("(dispositivo, clave, programa, accion, resumen, respuesta, momento)");
    q.SQL.Add("VALUES (" + q.StrQuoted(dispositivo, true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.clave.value_or(""), true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.programa, true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.accion, true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.resumen, true, true));
    q.SQL.Add("," + q.StrQuoted(respuesta, true, true));
    q.SQL.Add("," + std::to_string(milisegundosEpoca(escritura.momento)) + ")");
    q.ExecSQL();
}

void grabarDiario(TVelQuery& q, const std::string& dispositivo, const TEscritura& escritura,
                  int codigo) {
    // The steady clock measures the duration, so a change of the system time does not distort it.
    // It needs escritura.inicio set when the request began.
    const auto milisegundos = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - escritura.inicio)
                                  .count();
    nuevaSentencia(q);
    q.SQL.Add("INSERT INTO ZQM00051");
    q.SQL.Add("(momento, fecha, dispositivo, programa, accion, campos, codigo, milisegundos,");
    q.SQL.Add("clave, repetida)");
    q.SQL.Add("VALUES (" + std::to_string(milisegundosEpoca(escritura.momento)));
    q.SQL.Add("," + q.StrQuoted(fechaDiario(escritura.momento), true, true));
    q.SQL.Add("," + q.StrQuoted(dispositivo, true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.programa, true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.accion, true, true));
    q.SQL.Add("," + q.StrQuoted(escritura.campos, true, true));
    q.SQL.Add("," + std::to_string(codigo));
    q.SQL.Add("," + std::to_string(milisegundos));
    // A request without a key stores an unquoted SQL NULL, distinct from an empty text.
    q.SQL.Add("," + (escritura.clave ? q.StrQuoted(*escritura.clave, true, true) : "NULL"));
    q.SQL.Add("," + std::string(escritura.repetida ? "1" : "0") + ")");
    q.ExecSQL();
}

namespace {

int diasDe(std::string_view valor, int porDefecto) {
    const std::optional<long long> dias = leerEntero(recortar(valor));
    // The range is checked before narrowing to int. Thus "30" gives 30, while "0", "3651" or text
    // that is no number gives the default.
    return dias && *dias >= 1 && *dias <= 3650 ? static_cast<int>(*dias) : porDefecto;
}

}  // namespace

int diasClavesDe(std::string_view valor) {
    return diasDe(valor, 7);
}

int diasDiarioDe(std::string_view valor) {
    return diasDe(valor, 90);
}

std::int64_t momentoVencido(std::int64_t ahora, int dias) {
    // The 64-bit constant matters: 90 days are 7,776,000,000 milliseconds, more than a 32-bit int
    // holds.
    constexpr std::int64_t kMilisegundosDia = std::int64_t{24} * 60 * 60 * 1000;
    return ahora - dias * kMilisegundosDia;
}

// The cap applies to each table, so cuantas = 100 may remove 200 rows in one call. A failure on
// the keys leaves the journal untrimmed.
void borrarVencidos(TVelQuery& q, TMotorSql motor, int diasClaves, int diasDiario, int cuantas,
                    std::int64_t ahora) {
    const std::pair<const char*, const char*> tablas[] = {
        {"ZQM00050", motor == TMotorSql::PostgreSQL ? "ctid" : "rowid"},
        {"ZQM00051", motor == TMotorSql::PostgreSQL ? "id" : "rowid"}};
    // Must keep the order of tablas, as both are read with the same index.
    const int dias[] = {diasClaves, diasDiario};
    for (std::size_t i = 0; i < 2; ++i) {
        nuevaSentencia(q, {borradoAcotado(motor, tablas[i].first, tablas[i].second,
                                          momentoVencido(ahora, dias[i]), cuantas)});
        q.ExecSQL();
    }
}
