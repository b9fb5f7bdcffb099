/*
 * Brings the module's own tables up to a wanted version by running numbered SQL steps, and records
 * each step in ZQMESQUEMA. `instalar` first makes its refusals, which change nothing, then finds
 * the present version, creates the record if it is missing and runs the remaining steps in order.
 * Each step runs in its own TUnidadInstalar, which on SQLite and PostgreSQL makes the step and its
 * record one transaction. On MariaDB there is no such unit, so the code relies on steps that can
 * be run again. The step number is the version throughout, which is why the numbering must have no
 * gaps.
 */
#include "deposito/instalar.h"

#include <ctime>
#include <iostream>
#include <optional>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/db_error.h"
#include "dataaccess/transaccion.h"
#include "deposito/pasos_modulo.h"

// Tables that must exist before anything is installed. `instalar` only looks for them and never
// creates them; if one is missing, it takes the database for the wrong one and refuses.
const std::vector<std::string> kTablasAnfitrion = {"PXD00004",  "BELKO061", "BELKO063A",
                                                   "BELKO064A", "BELKO075", "BELKO085"};

namespace {

// The module's own record of the steps run: one row per step.
constexpr const char* kTablaVersion = "ZQMESQUEMA";

std::vector<TPasoModulo> pasosDe(const std::string& motor) {
    std::vector<TPasoModulo> pasos;
    for (const TPasoModulo& paso : pasosDelModulo()) {
        if (paso.motor == motor) {
            pasos.push_back(paso);
        }
    }
    // The files are numbered 1, 2, ... without gaps: the number is the version.
    for (size_t i = 0; i < pasos.size(); ++i) {
        // Other code depends on this: the number of steps is used as the highest version, and
        // `pasos.begin() + version` as the end of the steps already done. Steps 1, 2, 4 would
        // throw at the third, where 3 is expected.
        if (pasos[i].numero != static_cast<int>(i) + 1) {
            throw std::logic_error("the steps of " + motor + " are not numbered 1, 2, ...");
        }
    }
    return pasos;
}

// The text is 19 characters long, which fits the VARCHAR(20) of the column `fecha`.
std::string ahoraUtc() {
    const std::time_t ahora = std::time(nullptr);
    std::tm t{};
    gmtime_r(&ahora, &t);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &t);
    return texto;
}

// Whether a failed step can be undone whole, CREATE statements included. It decides whether a unit
// opens a transaction, how a repeated step record is treated and what the failure message
// promises.
bool transaccional(const TSitio& sitio) {
    return sitio.motor() == TMotorSql::SQLite || sitio.motor() == TMotorSql::PostgreSQL;
}

// `aplicado` is 1 for a step run by this command and 0 for one whose tables were found already in
// place.
void anotarPaso(TSitio& sitio, const TPasoModulo& paso, bool aplicado) {
    sitio.ejecutar(
        {"INSERT INTO " + std::string(kTablaVersion) + " (paso, nombre, aplicado, fecha)",
         "VALUES (" + std::to_string(paso.numero) + ", " + sitio.texto(std::string(paso.nombre)) +
             ", " + (aplicado ? "1" : "0") + ", " + sitio.texto(ahoraUtc()) + ")"});
}

// One of instalar's units of work. On SQLite and PostgreSQL a transaction, DDL included, that
// two runs of instalar at once take in turns: SQLite's BEGIN IMMEDIATE holds the database's
// write lock, and on PostgreSQL the transaction holds an advisory lock of instalar's own (the
// one-number form, whose keys never meet the two-number ones of the programs' saves). On
// MariaDB every statement commits by itself; a second run meets what the first made (the
// steps' IF NOT EXISTS, a step's row already recorded).
class TUnidadInstalar {
  public:
    // The transaction has to be open before the lock is asked for: pg_advisory_xact_lock holds
    // until the transaction ends, so alone in its own statement it would be let go at once. On
    // MariaDB FTransaccion stays empty and `confirmar` does nothing.
    explicit TUnidadInstalar(TSitio& sitio) {
        if (!transaccional(sitio)) {
            return;
        }
        FTransaccion.emplace(sitio.conexion(), sitio.esperaBloqueo());
        if (sitio.motor() == TMotorSql::PostgreSQL) {
            sitio.filas({"SELECT pg_advisory_xact_lock(" + std::to_string(kBloqueoInstalar) + ")"});
        }
    }
    void confirmar() {
        if (FTransaccion) {
            FTransaccion->confirmar();
        }
    }

  private:
    // Two runs wait for each other only if they ask for the same key, so a changed value would not
    // exclude a run that still uses the old one.
    static constexpr long long kBloqueoInstalar = 7'240'001;
    std::optional<TTransaccion> FTransaccion;
};

int contar(TSitio& sitio, const std::vector<std::string>& lineas) {
    const auto filas = sitio.filas(lineas);
    return filas.empty() ? 0 : static_cast<int>(leerEntero(filas.front().front()).value_or(0));
}

// Makes ZQMESQUEMA and, when no other run did meanwhile, records the steps found done (a
// database made before the table existed).
void crearTablaVersion(TSitio& sitio, const std::vector<TPasoModulo>& hallados) {
    TUnidadInstalar unidad(sitio);
    sitio.ejecutar({"CREATE TABLE IF NOT EXISTS " + std::string(kTablaVersion) + " (",
                    "    paso                    INTEGER NOT NULL,",
                    "    nombre                  VARCHAR(100) NOT NULL,",
                    "    aplicado                INTEGER NOT NULL,",
                    "    fecha                   VARCHAR(20) NOT NULL,", "    PRIMARY KEY (paso)",
                    ")"});
    // Counted inside the unit: a run that waited for another finds that one's rows and adds none,
    // where a second insert would break the primary key.
    if (contar(sitio, {"SELECT COUNT(*) FROM " + std::string(kTablaVersion)}) == 0) {
        for (const TPasoModulo& paso : hallados) {
            anotarPaso(sitio, paso, false);
        }
    }
    unidad.confirmar();
}

std::string lista(const std::vector<std::string>& nombres) {
    std::string texto;
    for (const std::string& nombre : nombres) {
        texto += (texto.empty() ? "" : ", ") + nombre;
    }
    return texto;
}

// Runs `paso` and records it; false when another run of instalar did it meanwhile.
bool correrPaso(TSitio& sitio, const TPasoModulo& paso) {
    // Splitting the text needs no database, so it is done before the unit takes its lock.
    const auto sentencias = sentenciasDePaso(paso.sql);
    TUnidadInstalar unidad(sitio);
    // `instalar` read the version before this unit began, so another run may have finished the
    // step in between. Returning here leaves the unit unconfirmed, with nothing written.
    if (contar(sitio, {"SELECT COUNT(*) FROM " + std::string(kTablaVersion),
                       "WHERE paso = " + std::to_string(paso.numero)}) > 0) {
        return false;
    }
    for (const auto& lineas : sentencias) {
        sitio.ejecutar(lineas);
    }
    // The record comes after the statements. On MariaDB, where each commits by itself, a step that
    // fails midway therefore stays unrecorded and is run again next time.
    try {
        anotarPaso(sitio, paso, true);
    } catch (const DBError& e) {
        // MariaDB: another run recorded it after this one looked.
        if (transaccional(sitio) || !esClaveRepetida(e)) {
            throw;
        }
        return false;
    }
    unidad.confirmar();
    return true;
}

}  // namespace

// Splits a step's text into statements, each a list of its lines without the closing ";". It works
// by lines: only a ";" at the end of a line closes a statement, so two statements on one line stay
// together, and a ";" followed by a comment closes nothing.
std::vector<std::vector<std::string>> sentenciasDePaso(std::string_view sql) {
    std::vector<std::vector<std::string>> sentencias;
    std::vector<std::string> actual;
    // Inside a body the statement goes on past lines ending with ";": between two "$$"
    // (PostgreSQL's function bodies), and between a line ending with BEGIN and its END (the
    // bodies of SQLite's and MariaDB's triggers).
    bool enDolares = false;
    int bloques = 0;
    for (const std::string& linea : partirLineas(sql)) {
        const std::string_view recortada = recortar(linea);
        // Comment lines are dropped outside bodies but kept inside them, where they are part of
        // the text sent to the database.
        if (recortada.empty() || (!enDolares && bloques == 0 && recortada.starts_with("--"))) {
            continue;
        }
        const std::string mayus = mayusculas(recortada);
        // Each "$$" flips the state, so a line holding both the opening and the closing one ends
        // as it began.
        for (size_t i = mayus.find("$$"); i != std::string::npos; i = mayus.find("$$", i + 2)) {
            enDolares = !enDolares;
        }
        // Blocks are counted only outside "$$", so the BEGIN and END of a PostgreSQL function body
        // do not matter. "BEGIN;" opens no block and "END IF;" closes none, as neither matches
        // these forms.
        if (!enDolares) {
            if (mayus == "BEGIN" || mayus.ends_with(" BEGIN")) {
                ++bloques;
            } else if (bloques > 0 && (mayus == "END;" || mayus == "END")) {
                --bloques;
            }
        }
        // Evaluated after the counters change, so that the "END;" closing a trigger also ends its
        // statement: "... BEGIN" raises `bloques` to 1, an inner "UPDATE ...;" is kept as a line,
        // and "END;" brings it back to 0 and closes.
        const bool termina = !enDolares && bloques == 0 && recortada.ends_with(";");
        if (!termina) {
            actual.push_back(linea);
            continue;
        }
        const std::string_view sinFin = recortar(recortada.substr(0, recortada.size() - 1));
        if (!sinFin.empty()) {
            actual.emplace_back(sinFin);
        }
        if (!actual.empty()) {
            sentencias.push_back(std::move(actual));
        }
        // A vector that was moved from has no guaranteed content; clearing it makes sure the next
        // statement starts empty.
        actual.clear();
    }
    // A last statement without its ";" is still returned.
    if (!actual.empty()) {
        sentencias.push_back(std::move(actual));
    }
    return sentencias;
}

// Looks only at the first line of each statement, so a step must have CREATE TABLE and the table's
// name on the same line for the table to be seen.
std::vector<std::string> tablasDePaso(std::string_view sql) {
    std::vector<std::string> tablas;
    for (const auto& sentencia : sentenciasDePaso(sql)) {
        std::string_view resto = recortar(sentencia.front());
        // Takes `prefijo` off the front of `resto`, in any case of letters, and tells whether it
        // was there. "CREATE TABLE IF NOT EXISTS ZQM00050 (" becomes "IF NOT EXISTS ZQM00050 (",
        // then "ZQM00050 (", and the name ends at the blank.
        const auto quitar = [&resto](std::string_view prefijo) {
            if (resto.size() >= prefijo.size() &&
                mayusculas(resto.substr(0, prefijo.size())) == prefijo) {
                resto = recortar(resto.substr(prefijo.size()));
                return true;
            }
            return false;
        };
        if (!quitar("CREATE TABLE ")) {
            continue;
        }
        quitar("IF NOT EXISTS ");
        const size_t fin = resto.find_first_of(" (");
        tablas.emplace_back(resto.substr(0, fin));
    }
    return tablas;
}

int versionDelComando(const TSitio& sitio) {
    return static_cast<int>(pasosDe(sitio.carpetaMotor()).size());
}

int versionDelModulo(TSitio& sitio) {
    if (sitio.hayTabla(kTablaVersion)) {
        const auto filas =
            sitio.filas({"SELECT MAX(paso) AS version FROM " + std::string(kTablaVersion)});
        const std::string valor = filas.empty() ? "NULL" : filas.front().front();
        // MAX over an empty table gives one row holding NULL, which means version 0. Once the
        // record exists it alone decides, and the module's tables are not looked at.
        return valor == "NULL" ? 0 : static_cast<int>(leerEntero(valor).value_or(0));
    }
    // Made before the record: each step counts as done while every table it creates is there.
    // A step that creates no table cannot be seen, and is run.
    int version = 0;
    for (const TPasoModulo& paso : pasosDe(sitio.carpetaMotor())) {
        std::vector<std::string> estan;
        std::vector<std::string> faltan;
        const std::vector<std::string> tablas = tablasDePaso(paso.sql);
        for (const std::string& tabla : tablas) {
            (sitio.hayTabla(tabla) ? estan : faltan).push_back(tabla);
        }
        // With the tables of steps 1 and 2 all present and none of step 3, the version is 2. The
        // count stops at the first step not seen as done, whatever later steps may show.
        if (!tablas.empty() && faltan.empty()) {
            version = paso.numero;
            continue;
        }
        // A half-made step is refused except on MariaDB, where an interrupted run can leave one
        // behind, since every CREATE commits alone, and running the step again completes it.
        if (!estan.empty() && sitio.motor() != TMotorSql::MySQL) {
            throw TRechazo("La base de datos tiene parte de las tablas del paso " +
                           std::to_string(paso.numero) + " (" + std::string(paso.nombre) +
                           ") del módulo: están " + lista(estan) + "; faltan " + lista(faltan) +
                           ". Revise cómo se crearon: deposito instalar no completa un paso a "
                           "medias.");
        }
        break;
    }
    return version;
}

void instalar(TSitio& sitio, int hasta) {
    if (sitio.carpetaMotor().empty()) {
        throw TRechazo("La base de datos de " + sitio.fuente() +
                       " no es SQLite, PostgreSQL ni MariaDB: deposito no sabe instalar en ella.");
    }
    std::vector<std::string> faltan;
    for (const std::string& tabla : kTablasAnfitrion) {
        if (!sitio.hayTabla(tabla)) {
            faltan.push_back(tabla);
        }
    }
    if (!faltan.empty()) {
        throw TRechazo(
            "Faltan tablas del sistema anfitrión que leen los programas: " + lista(faltan) +
            ". deposito instalar crea solo las tablas del módulo, en "
            "la base de datos del depósito que ya tiene las del sistema anfitrión; "
            "revise que DBALIASDEPOSITO nombre esa base.");
    }
    const std::vector<TPasoModulo> pasos = pasosDe(sitio.carpetaMotor());
    const int propia = static_cast<int>(pasos.size());
    // Read before crearTablaVersion makes the table, because the version found from the tables
    // themselves still has to be written into it.
    const bool conTabla = sitio.hayTabla(kTablaVersion);
    const int version = versionDelModulo(sitio);
    // Also guards the range `pasos.begin() + version` below, which would run past the end for a
    // version above `propia`.
    if (version > propia) {
        throw TRechazo("La base de datos tiene la versión " + std::to_string(version) +
                       " del esquema del módulo y este deposito conoce hasta la " +
                       std::to_string(propia) +
                       ": es más nueva. Use el deposito de la versión de los programas que la "
                       "instaló, o una más nueva; no se cambió nada.");
    }
    // With 5 steps known, `hasta` 3 stops at 3, while 0, a negative number or 9 means all 5.
    const int destino = hasta > 0 && hasta < propia ? hasta : propia;
    std::cout << "Esquema del módulo en " << sitio.fuente() << " (" << sitio.carpetaMotor()
              << "): versión " << version << "; este deposito llega a la " << propia << ".\n";
    if (!conTabla) {
        crearTablaVersion(sitio, {pasos.begin(), pasos.begin() + version});
        if (version > 0) {
            std::cout << "Tablas del módulo halladas hasta la versión " << version
                      << "; anotadas en " << kTablaVersion << ".\n";
        }
    }
    // A `hasta` below the present version undoes nothing: at version 4 with `hasta` 2, the command
    // reports that there is nothing to do.
    if (version >= destino) {
        std::cout << "El esquema del módulo está al día (versión " << version
                  << "): nada que hacer.\n";
        return;
    }
    // Each step is confirmed before the next begins, so a failure at step 3 keeps steps 1 and 2,
    // and a later run resumes from there.
    for (const TPasoModulo& paso : pasos) {
        if (paso.numero <= version || paso.numero > destino) {
            continue;
        }
        bool hecho = false;
        // A database error becomes a refusal that tells what state the database is in. The version
        // named is the step's number less one, which holds because the steps run in order without
        // gaps.
        try {
            hecho = correrPaso(sitio, paso);
        } catch (const DBError& e) {
            throw TRechazo(
                "Falló el paso " + std::to_string(paso.numero) + " (" + std::string(paso.nombre) +
                "): " + e.what() +
                (transaccional(sitio)
                     ? ". Se deshizo entero: la base sigue en la versión " +
                           std::to_string(paso.numero - 1) + "."
                     : ". MariaDB confirma cada CREATE por sí solo: lo que el paso llegó a crear "
                       "queda; corregida la causa, deposito instalar corre el paso de nuevo "
                       "entero y lo completa."));
        }
        std::cout << "Paso " << paso.numero << " (" << paso.nombre
                  << "): " << (hecho ? "hecho" : "ya lo hizo otro deposito instalar") << ".\n";
    }
    std::cout << "El esquema del módulo quedó en la versión " << destino << ".\n";
}
