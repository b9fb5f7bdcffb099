#pragma once

// Hostile requests against the programs: the hostile values sent in fields and
// cookies, the check that an answer is a well-formed CGI answer with valid
// JSON, photos of the whole database taken between requests, and the fixture
// that sends a table of cases and checks each answer and what it changed.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/texto.h"
#include "programa_fixture.h"
#include "support/cifras.h"

namespace hostiles {

// A hostile text: as sent in a form field (form-encoded) and as the program
// reads it (Windows-1252 made UTF-8, blanks and controls trimmed).
struct TTextoHostil {
    std::string nombre;
    std::string enviado;
    std::string leido;
};

// Every hostile text; `muestra` gives the few that the read-only actions get.
std::vector<TTextoHostil> textosHostiles(bool muestra = false);

// A hostile number: as sent, and as a whole-number and a decimal field read it.
struct TNumeroHostil {
    std::string enviado;
    int entero;
    double real;
};

std::vector<TNumeroHostil> numerosHostiles(bool muestra = false);

// A hostile Cookie header and the device name the program reads from it;
// `registrado` when the tests register that name as a device.
struct TCookieHostil {
    std::string nombre;
    std::string cabecera;
    std::string dispositivo;
    bool registrado;
};

std::vector<TCookieHostil> cookiesHostiles();

// A text as a database keeps it: no engine keeps a NUL, so it is dropped.
std::string guardado(std::string_view leido);
// Letters a to z made capital, as location fields are read.
std::string enMayusculas(std::string_view texto);
// The characters of a UTF-8 text (what a varchar(n) limit counts).
std::size_t caracteres(std::string_view texto);

// SQL that gives back, on SQLite, the carriage returns that the sqlite3 shell
// drops from the test rows it loads (it reads CR LF as LF): in `columna` of the
// rows of `tabla` where `donde` holds. Empty on other engines.
std::string retornosEnSqlite(bool sqlite, const std::string& tabla, const std::string& columna,
                             const std::string& donde);

// What an answer is: its status, and for a JSON answer its error code.
struct TRespuestaRevisada {
    std::string falla;  // what makes it not a well-formed answer; empty when it is one
    int status = 0;
    std::optional<int> codigo;
    nlohmann::json json;
};

// Checks a program's answer: the process ended in time with exit code 0,
// the output is header lines (Content-Type and, unless 200, Status), a blank
// line and the body; a status-200 body is a JSON object with the error
// members (or, with `texto`, the plain text of a non-JSON action); a 500 or
// 413 body is the HTML error page.
TRespuestaRevisada revisar(const TRespuestaCgi& respuesta, bool texto = false);

// Whether the programs write `tabla`: a photo holds its rows; of the other
// tables it holds the number of rows.
bool escritaPorLosProgramas(const std::string& tabla);

// The rows of every table the programs write, each table's rows sorted, and
// the row count of every other table.
using TFoto = std::map<std::string, std::vector<std::string>>;

// What changed in one table between two photos.
struct TCambio {
    std::vector<std::string> quitadas;
    std::vector<std::string> agregadas;
};
// Only the tables that changed.
using TCambios = std::map<std::string, TCambio>;

TCambios cambiosEntre(const TFoto& antes, const TFoto& despues);
std::string describir(const TCambios& cambios);

// The leading columns of a row as the fixture's `filas` joins them.
std::vector<std::string> columnas(const std::string& fila, std::size_t cuantas);

// What a case expects.
enum class TResultado {
    Rechaza,     // an error answer from `codigos` (any error when empty); nothing changes
    Acepta,      // codigo 0; the changes pass `revisarCambios`
    Cualquiera,  // codigo 0 with changes that pass `revisarCambios`, or an error and no change
    Demasiado,   // the frame refuses the body (status 413); nothing changes
    Texto,       // the plain-text answer of a non-JSON action; nothing changes
};

struct TCaso {
    std::string nombre;
    TPeticion peticion;
    TResultado resultado = TResultado::Rechaza;
    std::set<int> codigos{};
    // For an accepted request: what is wrong with its changes ("" when none).
    std::function<std::string(const TCambios&)> revisarCambios{};
    // Whether the request carries a hostile input (the valid requests that
    // set up a case do not).
    bool hostil = true;
    // Whether the action ends this request with the status-500 page (a failure
    // it lets through); nothing may change then either.
    bool admite500 = false;
};

// The change of `tabla` (letter case aside: PostgreSQL names its tables in
// small letters); null when it did not change.
const TCambio* cambioDe(const TCambios& cambios, const std::string& tabla);
// What is wrong when a table other than `tablas` changed or lost rows.
std::string soloAgregadasEn(const TCambios& cambios, const std::set<std::string>& tablas);

// Rows of one document's pick table that removals may take, by orden: the
// box and the device.
using TPendientes = std::map<int, std::pair<std::string, std::string>>;

// Checks the changes of an accepted removal: rows of `tabla` only, all of
// document `documento`, exactly the `pendientes` of box `caja` and device
// `dispositivo` (none unless `corresponde`, when the request names another
// document or article). The removed rows leave `pendientes`.
std::string revisarBorrado(const TCambios& cambios, const std::string& tabla, int documento,
                           TPendientes& pendientes, bool corresponde, const std::string& caja,
                           const std::string& dispositivo);

// What is wrong with the device operations of a save by `dispositivo`: at
// most one new row, of that device.
std::string revisarOperacion(const TCambios& cambios, const std::string& dispositivo);

// A request whose changes must be none.
std::string sinCambios(const TCambios& cambios);
// Changes only by new rows of the per-client counters, which a lines load
// inserts for a client it meets without one.
std::string soloContadores(const TCambios& cambios);

// Form fields in order, values form-encoded.
using TCampos = std::vector<std::pair<std::string, std::string>>;

// The form body of `campos`: name=value joined by "&".
std::string cuerpo(const TCampos& campos);
// `campos` with the value of `nombre` replaced (added when absent).
TCampos con(TCampos campos, const std::string& nombre, const std::string& valor);
// A request to `ruta` with the Cookie header `cookies`: a POST with `campos` in
// the body, or a GET with them in the query string.
TPeticion post(const std::string& ruta, const TCampos& campos, const std::string& cookies);
TPeticion get(const std::string& ruta, const TCampos& campos, const std::string& cookies);

// Equal up to the rounding of a decimal column.
bool mismoNumero(double a, double b);

// The device names of the hostile cookies that the tests register.
std::set<std::string> dispositivosHostiles();

// A read-only action: its path, whether it reads the query string (else the
// body), the fields of a valid request, and the number and text fields it reads.
struct TAccionLectura {
    std::string ruta;
    bool query;
    TCampos base;
    std::vector<std::string> numeros;
    std::vector<std::string> textos;
};

// The cases of read-only actions requested from the device of `cookie`: each
// number field gets the sample of hostile numbers and one text, each text
// field the sample of hostile texts, and each action three hostile cookies.
// An error answer must change nothing; a valid one only the counters.
std::vector<TCaso> casosDeLectura(const std::vector<TAccionLectura>& acciones,
                                  const std::string& cookie);

// The case of a hostile cookie `cookie` on `peticion`: a registered device is
// served (its changes checked by `revisar`), another refused with 401.
TCaso casoDeCookie(const std::string& nombre, TPeticion peticion, const TCookieHostil& cookie,
                   std::function<std::string(const TCambios&)> revisar);

// The check of an accepted save that stores box `caja` for device
// `dispositivo`, the other fields as the valid request has them.
using TRevisarCaja = std::function<std::function<std::string(const TCambios&)>(
    const std::string& caja, const std::string& dispositivo)>;

// The cases of the request frame on a save at `ruta` from a valid request
// `base` with box C1 of device `dispositivo`: every hostile cookie, repeated
// fields (the first counts, names in any letter case), bodies declared UTF-8,
// and bodies at and one byte past the size limit. With `columnaCorta` the box
// of the body at the limit does not fit its column and the save is refused
// with error 400.
std::vector<TCaso> casosDelMarco(const std::string& ruta, const TCampos& base,
                                 const std::string& dispositivo, bool columnaCorta,
                                 const TRevisarCaja& guarda);

// The cases of the `orderBy` field of a lines load at `ruta` from a valid
// request `base`: a column of the article table orders the lines; SQL text, a
// name too long or with other characters is ignored; a plain name that names
// no column is let through to the database, which refuses it: the status-500
// page, and nothing changes.
std::vector<TCaso> casosDeOrden(const std::string& ruta, const TCampos& base,
                                const std::string& cookie);

// The check of an accepted removal for a request naming document, article,
// box and device.
using TRevisarBorrado = std::function<std::function<std::string(const TCambios&)>(
    int codigo, int articulo, const std::string& caja, const std::string& dispositivo)>;

// The cases of a removal at `ruta` from a valid request `base` (document
// `codigo`, article `articulo`, box C1) of device `dispositivo`: every hostile
// text as the box, the samples in the document and article fields, every
// hostile cookie and a repeated box.
std::vector<TCaso> casosDeBorrado(const std::string& ruta, const TCampos& base, int codigo,
                                  int articulo, const std::string& dispositivo,
                                  const TRevisarBorrado& borrado);

}  // namespace hostiles

// A program's fixture that sends tables of hostile cases: after each request it
// photographs the database and checks the answer and the changes against the
// case. At the end it prints its figures and, when DEPOSITO_CIFRAS names a
// folder, writes them there under the test's name.
template <class Programa>
class HostilesTest : public Programa {
  protected:
    void SetUp() override {
        Programa::SetUp();
        if (this->IsSkipped()) {
            return;
        }
        foto_ = tomarFoto();
    }

    void TearDown() override {
        if (peticiones_ > 0) {
            escribirCifras();
        }
        Programa::TearDown();
    }

    // Sends `caso` and checks its answer and its changes.
    void probar(const hostiles::TCaso& caso);

    void probar(const std::vector<hostiles::TCaso>& casos) {
        for (const auto& caso : casos) {
            probar(caso);
        }
    }

    // The text of `columna` of the first row of `tabla` where `donde` holds.
    std::string columna(const std::string& tabla, const std::string& columna,
                        const std::string& donde) {
        const auto f = this->filas("SELECT " + columna + " FROM " + tabla + " WHERE " + donde);
        return f.empty() ? "(no row)" : f[0];
    }

    // What differs between the row of `tabla` where `donde` holds and the
    // expected texts and numbers, column by column ("" when nothing).
    std::string revisarFila(const std::string& tabla, const std::string& donde,
                            const std::vector<std::pair<std::string, std::string>>& textos,
                            const std::vector<std::pair<std::string, double>>& numeros) {
        std::string mal;
        for (const auto& [nombre, esperado] : textos) {
            const std::string leido = columna(tabla, nombre, donde);
            if (leido != esperado) {
                mal += nombre + " stored \"" + leido.substr(0, 80) + "\"; ";
            }
        }
        for (const auto& [nombre, esperado] : numeros) {
            const std::string leido = columna(tabla, nombre, donde);
            if (!hostiles::mismoNumero(std::stod(leido), esperado)) {
                mal += nombre + " stored " + leido + "; ";
            }
        }
        return mal;
    }

    // The checks of accepted removals from the rows of pick table `tabla` of
    // document `documento` and article `articulo` as they are now (see
    // hostiles::revisarBorrado); the rows a removal took are expected no more.
    hostiles::TRevisarBorrado borrados(const std::string& tabla, int documento, int articulo) {
        auto pendientes = std::make_shared<hostiles::TPendientes>();
        const std::string donde = "codigo = " + std::to_string(documento);
        for (const auto& orden : this->filas("SELECT orden FROM " + tabla + " WHERE " + donde +
                                             " AND articulo = " + std::to_string(articulo))) {
            const std::string fila = donde + " AND orden = " + orden;
            (*pendientes)[std::stoi(orden)] = {columna(tabla, "caja", fila),
                                               columna(tabla, "dispositivo", fila)};
        }
        return [=](int codigo, int articuloPedido, const std::string& caja,
                   const std::string& dispositivo) {
            return [=](const hostiles::TCambios& cambios) {
                return hostiles::revisarBorrado(cambios, tabla, documento, *pendientes,
                                                codigo == documento && articuloPedido == articulo,
                                                caja, dispositivo);
            };
        };
    }

  private:
    hostiles::TFoto tomarFoto();
    void violacion(const hostiles::TCaso& caso, const std::string& que);
    void escribirCifras() const;

    hostiles::TFoto foto_;
    long peticiones_ = 0;
    long entradasHostiles_ = 0;
    long filasRevisadas_ = 0;
    long violaciones_ = 0;
};

// Writes the figures of the running test: printed, and by escribirCifras (support/cifras.h)
// when DEPOSITO_CIFRAS names a folder.
void escribirCifrasDePrueba(const TCifras& cifras);

template <class Programa>
hostiles::TFoto HostilesTest<Programa>::tomarFoto() {
    const std::string catalogo =
        this->esSqlite()
            ? "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"
            : std::string(
                  "SELECT table_name FROM information_schema.tables WHERE table_schema = ") +
                  (this->esPostgres() ? "'public'" : "DATABASE()") +
                  " AND table_type = 'BASE TABLE' ORDER BY table_name";
    hostiles::TFoto foto;
    for (const std::string& tabla : this->filas(catalogo)) {
        if (igualesSinCaso(tabla, "ZQMBLOQUEOS")) {
            continue;  // the lock rows of MariaDB's units: every save takes one, stored or not
        }
        if (igualesSinCaso(tabla, "ZQM00051")) {
            continue;  // the journal: every save and removal adds its row, stored or not
        }
        if (hostiles::escritaPorLosProgramas(tabla)) {
            auto filas = this->filas("SELECT * FROM " + tabla);
            std::sort(filas.begin(), filas.end());
            filasRevisadas_ += static_cast<long>(filas.size());
            foto.emplace(tabla, std::move(filas));
        } else {
            foto.emplace(tabla, this->filas("SELECT count(*) FROM " + tabla));
        }
    }
    return foto;
}

template <class Programa>
void HostilesTest<Programa>::violacion(const hostiles::TCaso& caso, const std::string& que) {
    ++violaciones_;
    ADD_FAILURE() << caso.nombre << ": " << que;
}

template <class Programa>
void HostilesTest<Programa>::probar(const hostiles::TCaso& caso) {
    using hostiles::TResultado;
    const TRespuestaCgi respuesta = this->enviar(caso.peticion);
    ++peticiones_;
    entradasHostiles_ += caso.hostil ? 1 : 0;
    const hostiles::TRespuestaRevisada r =
        hostiles::revisar(respuesta, caso.resultado == TResultado::Texto);
    hostiles::TFoto despues = tomarFoto();
    const hostiles::TCambios cambios = hostiles::cambiosEntre(foto_, despues);
    foto_ = std::move(despues);

    const std::string crudo = respuesta.crudo.substr(0, 300);
    if (!r.falla.empty()) {
        violacion(caso, r.falla + "\n" + crudo);
        return;
    }
    const bool error = r.codigo.value_or(0) != 0;
    std::string problema;
    const bool falla500 = r.status == 500 && caso.admite500;
    switch (falla500 ? TResultado::Texto : caso.resultado) {
        case TResultado::Rechaza:
            if (r.status != 200 || !error) {
                problema = "expected an error answer";
            } else if (!caso.codigos.empty() && caso.codigos.count(*r.codigo) == 0) {
                problema = "unexpected error " + std::to_string(*r.codigo);
            }
            break;
        case TResultado::Acepta:
            if (r.status != 200 || error) {
                problema = "expected the request to be accepted";
            }
            break;
        case TResultado::Cualquiera:
            if (r.status != 200) {
                problema = "expected a JSON answer";
            }
            break;
        case TResultado::Demasiado:
            if (r.status != 413) {
                problema = "expected status 413";
            }
            break;
        case TResultado::Texto:
            break;
    }
    if (problema.empty()) {
        const bool aceptada = r.status == 200 && !error && caso.revisarCambios;
        problema = aceptada ? caso.revisarCambios(cambios) : hostiles::sinCambios(cambios);
    }
    if (!problema.empty()) {
        violacion(caso, problema + "\n" + crudo);
    }
}

template <class Programa>
void HostilesTest<Programa>::escribirCifras() const {
    escribirCifrasDePrueba({.peticiones = peticiones_,
                            .entradasHostiles = entradasHostiles_,
                            .filasRevisadas = filasRevisadas_,
                            .violaciones = violaciones_});
}
