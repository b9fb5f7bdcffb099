/*
 * Makes throwaway demo databases on SQLite, PostgreSQL and MariaDB by composing shell commands for
 * the engines' clients and load scripts, and registers an ODBC data source for each. After
 * construction, ejecutar writes by feeding a script file to the client, while filas and valor read
 * through an ODBC connection that is opened on first use and then kept. hacerFallar and
 * ocuparClaves plant failing triggers through agregarFalla, which lists them in fallas_ for
 * quitarFallas to drop. The destructor closes the connection before it removes the database or the
 * file.
 */
#include "support/base_demo.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Waits for the command and turns a non-zero status into an exception that carries the command
// text. The text goes to the shell as it is, so callers put their own quotes around paths and SQL.
void correr(const std::string& comando) {
    if (std::system(comando.c_str()) != 0) {
        throw std::runtime_error("failed: " + comando);
    }
}

// ON_ERROR_STOP makes psql end with a failure status at the first SQL error of a script; without
// it correr would take a half-failed script for a success. -X keeps the user's psqlrc out of the
// run.
std::string psql(const std::string& base) {
    return "psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + puertoDe(MotorPrueba::PostgreSQL) +
           " -U postgres -d " + base;
}

// An empty `base` selects no database, as needed for statements that create or drop one.
// --no-defaults keeps option files from changing the connection, and the client accepts it only as
// its first option.
std::string mariadb(const std::string& base) {
    return "mariadb --no-defaults -h 127.0.0.1 -P " + puertoDe(MotorPrueba::MariaDB) + " -u root " +
           base;
}

// A MariaDB database `nombre` with the tables and rows of database `plantilla`: MariaDB has no
// template databases, and copying the tables is much quicker than loading the demo again.
void copiarBaseMariaDb(const std::string& plantilla, const std::string& nombre) {
    const fs::path lista = entornoOdbcPrueba().carpeta / (nombre + ".tablas");
    // -N leaves out the column heading, which the loop below would otherwise read as a table name.
    // The table_type condition keeps views out of the copy.
    correr(mariadb("") + " -N -e \"SELECT table_name FROM information_schema.tables WHERE " +
           "table_schema = '" + plantilla + "' AND table_type = 'BASE TABLE'\" > '" +
           lista.string() + "'");
    std::string sql =
        "CREATE DATABASE " + nombre + " CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;\n";
    std::ifstream tablas(lista);
    for (std::string tabla; std::getline(tablas, tabla);) {
        // LIKE copies columns and indexes but no foreign keys, so the tables can be filled in
        // whatever order the list gives them.
        sql += "CREATE TABLE " + nombre + "." + tabla + " LIKE " + plantilla + "." + tabla +
               ";\nINSERT INTO " + nombre + "." + tabla + " SELECT * FROM " + plantilla + "." +
               tabla + ";\n";
    }
    const fs::path archivo = entornoOdbcPrueba().carpeta / (nombre + ".copia.sql");
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the client opens it.
    std::ofstream(archivo, std::ios::binary) << sql;
    correr(mariadb("") + " < '" + archivo.string() + "' >/dev/null");
    // A copied table leaves its triggers behind: the ledger's balances get theirs again.
    correr(mariadb(nombre) + " < '" + DEPOSITO_SOURCE_DIR +
           "/db/mariadb/modulo/003-saldos.sql' >/dev/null");
}

}  // namespace

TBaseDemo::TBaseDemo(MotorPrueba motor) : motor_(motor) {
    // Refuses an unsupported engine or one without a server before a command runs or a name is
    // used up.
    if (std::ranges::find(kMotoresDemo, motor) == std::end(kMotoresDemo) ||
        !motorConfigurado(motor)) {
        throw std::runtime_error("no demo database on " + nombreDe(motor) + " in this run");
    }
    const TEntornoOdbcPrueba& entorno = entornoOdbcPrueba();
    // Shared by the objects of this process. With the process id it keeps names apart between
    // objects and between test processes running together: process 4321 makes demo_4321_0, then
    // demo_4321_1.
    static std::atomic<int> contador{0};
    const std::string nombre =
        "demo_" + std::to_string(::getpid()) + "_" + std::to_string(contador++);
    const std::string scripts = std::string(DEPOSITO_SOURCE_DIR) + "/scripts/";
    if (motor == MotorPrueba::SQLite) {
        // SQLite sets archivo_ and leaves nombre_ empty; the server engines do the reverse. The
        // destructor picks its clean-up by which of the two is filled.
        archivo_ = (entorno.carpeta / (nombre + ".db")).string();
        correr(scripts + "load-demo-sqlite.sh '" + archivo_ + "' >/dev/null");
        agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                           {{"Driver", "SQLite3"},
                            {"Database", archivo_},
                            {"JournalMode", "WAL"},
                            {"Timeout", "10000"}});
    } else if (motor == MotorPrueba::MariaDB) {
        nombre_ = nombre;
        const char* plantilla = std::getenv("DEPOSITO_MARIADB_PLANTILLA");
        // An unset variable and an empty one both mean that there is no template, and the load
        // script runs instead.
        if (plantilla != nullptr && *plantilla != '\0') {
            copiarBaseMariaDb(plantilla, nombre_);
        } else {
            correr("MARIADB_HOST=127.0.0.1 MARIADB_PORT=" + puertoDe(MotorPrueba::MariaDB) + " " +
                   scripts + "load-demo-mariadb.sh " + nombre_ + " >/dev/null");
        }
        agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                           {{"Driver", "MariaDB Unicode"},
                            {"Server", "127.0.0.1"},
                            {"Port", puertoDe(MotorPrueba::MariaDB)},
                            {"Database", nombre_},
                            {"User", "root"},
                            {"Charset", "utf8mb4"}});
    } else {
        nombre_ = nombre;
        // The test command loads the demo once into a template database; a
        // copy of it is much quicker than loading the demo again.
        const char* plantilla = std::getenv("DEPOSITO_PG_PLANTILLA");
        if (plantilla != nullptr && *plantilla != '\0') {
            // The command connects to the postgres database because PostgreSQL refuses to copy a
            // template while another session is connected to it.
            correr(psql("postgres") + " -c 'CREATE DATABASE " + nombre_ + " TEMPLATE " + plantilla +
                   "' >/dev/null");
        } else {
            correr("PGHOST=127.0.0.1 PGPORT=" + puertoDe(MotorPrueba::PostgreSQL) +
                   " PGUSER=postgres " + scripts + "load-demo-postgresql.sh " + nombre_ +
                   " >/dev/null");
        }
        agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                           {{"Driver", "PostgreSQL Unicode"},
                            {"Servername", "127.0.0.1"},
                            {"Port", puertoDe(MotorPrueba::PostgreSQL)},
                            {"Database", nombre_},
                            {"Username", "postgres"},
                            {"ConnSettings", "SET client_encoding TO 'UTF8'"}});
    }
    dsn_ = nombre;
}

TBasesDemo::TBasesDemo() {
    for (const MotorPrueba motor : kMotoresDemo) {
        if (motorConfigurado(motor)) {
            // The array is indexed by the engine's enum value. Engines without a server keep a
            // null pointer, which de() would dereference unchecked; hence its precondition.
            bases_[static_cast<int>(motor)] = std::make_unique<TBaseDemo>(motor);
        }
    }
}

TBaseDemo::~TBaseDemo() {
    // The query was built on the connection, so it goes first; both go before the database is
    // dropped or its file removed.
    consulta_.reset();
    conexion_.reset();
    if (!nombre_.empty() && motor_ == MotorPrueba::MariaDB) {
        // Calls std::system directly and ignores the status: correr would throw, and an exception
        // leaving a destructor ends the process.
        std::system((mariadb("") + " -e 'DROP DATABASE IF EXISTS " + nombre_ + "' >/dev/null 2>&1")
                        .c_str());
    } else if (!nombre_.empty()) {
        // FORCE ends sessions that other programs still hold on the database; PostgreSQL would
        // otherwise refuse to drop it.
        std::system((psql("postgres") + " -c 'DROP DATABASE IF EXISTS " + nombre_ +
                     " WITH (FORCE)' >/dev/null 2>&1")
                        .c_str());
    }
    if (!archivo_.empty()) {
        std::error_code ec;
        // In WAL mode SQLite keeps two companion files beside the database. They may be absent,
        // and the error_code overload keeps a failed removal from throwing.
        for (const char* sufijo : {"", "-wal", "-shm"}) {
            fs::remove(archivo_ + sufijo, ec);
        }
    }
}

std::string TBaseDemo::fuenteConEspera(int milisegundos) const {
    if (motor_ != MotorPrueba::SQLite) {
        return dsn_;
    }
    // The wait is part of the name, so sources with different waits live side by side: demo_4321_0
    // with 250 gives demo_4321_0_espera250. Both names lead to the same file.
    const std::string nombre = dsn_ + "_espera" + std::to_string(milisegundos);
    agregarFuenteDatos(TAmbitoFuente::Sistema, nombre,
                       {{"Driver", "SQLite3"},
                        {"Database", archivo_},
                        {"JournalMode", "WAL"},
                        {"Timeout", std::to_string(milisegundos)}});
    return nombre;
}

void TBaseDemo::ejecutar(const std::string& sql) const {
    // Passing the SQL in a file spares it from shell quoting. The file is named after the data
    // source and overwritten by each call, so calls on one object must not overlap.
    const fs::path archivo = entornoOdbcPrueba().carpeta / (dsn_ + ".sql");
    std::ofstream(archivo, std::ios::binary) << sql << "\n";
    if (motor_ == MotorPrueba::SQLite) {
        // A responder may still hold the write lock for what it does after an answer (the
        // journal row of a refused save): the test's own writes wait for it, as the programs do.
        correr("sqlite3 -bail -cmd '.timeout 30000' '" + archivo_ + "' < '" + archivo.string() +
               "' >/dev/null");
    } else if (motor_ == MotorPrueba::MariaDB) {
        // As the programs' sessions: a backslash in a literal is an ordinary character; and
        // binary mode keeps the carriage returns of the texts.
        correr(mariadb(nombre_) + " --binary-mode" +
               " --init-command=\"SET SESSION sql_mode = CONCAT(@@sql_mode, "
               "',NO_BACKSLASH_ESCAPES')\" < '" +
               archivo.string() + "' >/dev/null");
    } else {
        // Statements commit one by one unless the text opens a transaction, so those before a
        // failing one stay done.
        correr(psql(nombre_) + " -f '" + archivo.string() + "' >/dev/null");
    }
}

std::map<std::string, std::string> TBaseDemo::entornoOdbc() {
    const TEntornoOdbcPrueba& entorno = entornoOdbcPrueba();
    return {{"ODBCSYSINI", entorno.carpeta.string()},
            {"ODBCINI", entorno.usuarioIni.string()},
            {"LANG", "C.UTF-8"}};
}

// O'Brien becomes 'O''Brien'. Backslashes pass unchanged, which suits the NO_BACKSLASH_ESCAPES
// mode that ejecutar sets on MariaDB.
std::string literalSql(const std::string& texto) {
    std::string salida = "'";
    for (char c : texto) {
        salida += c;
        if (c == '\'') {
            salida += '\'';
        }
    }
    return salida + "'";
}

std::vector<std::string> TBaseDemo::filas(const std::string& consulta) {
    // consulta_ is set last, so after a failed connection it is still null and the next call tries
    // again with a new DBConn.
    if (consulta_ == nullptr) {
        conexion_ = std::make_unique<DBConn>();
        TDBParameters parametros;
        parametros.Alias = dsn_;
        if (!conexion_->Connect(parametros, "")) {
            throw std::runtime_error("cannot connect to " + dsn_ + ": " + conexion_->ultimoError());
        }
        consulta_ = std::make_unique<TVelQuery>(*conexion_, true);
    }
    TVelQuery& c = *consulta_;
    nuevaSentencia(c, {consulta});
    c.SetActive(true);
    std::vector<std::string> resultado;
    for (; !c.Eof(); c.Next()) {
        std::string fila;
        for (int i = 0; i < c.FieldCount(); ++i) {
            // The separator goes before each column but the first: columns 7 and Ana give "7|Ana".
            fila += (i > 0 ? "|" : "") + c.Fields(i).AsString();
        }
        resultado.push_back(fila);
    }
    c.SetActive(false);
    return resultado;
}

std::string TBaseDemo::valor(const std::string& consulta) {
    const auto resultado = filas(consulta);
    // Cuts the row at its first separator, so "7|Ana" gives "7". A row of one column has no
    // separator; find then returns npos and substr keeps the whole text.
    return resultado.empty() ? "" : resultado[0].substr(0, resultado[0].find('|'));
}

void TBaseDemo::hacerFallar(const std::string& tabla, const std::string& evento,
                            const std::string& condicion) {
    agregarFalla(tabla, evento, condicion, false);
}

void TBaseDemo::ocuparClaves(const std::string& tabla, const std::string& condicion) {
    agregarFalla(tabla, "INSERT", condicion, true);
}

void TBaseDemo::agregarFalla(const std::string& tabla, const std::string& evento,
                             const std::string& condicion, bool comoClaveRepetida) {
    // Numbered by the faults now in place: falla1, falla2 and so on. quitarFallas empties the
    // list, so numbering starts again at 1.
    const std::string nombre = "falla" + std::to_string(fallas_.size() + 1);
    if (motor_ == MotorPrueba::PostgreSQL) {
        // A BEFORE row trigger in PostgreSQL must return a row for the operation to go on. NEW is
        // null on DELETE, and returning it would silently skip the rows that do not meet the
        // condition.
        const std::string fila = evento == "DELETE" ? "OLD" : "NEW";
        // Without this clause RAISE EXCEPTION reports the general code P0001, which a program
        // would not recognise as a taken key.
        const std::string codigo = comoClaveRepetida ? " USING ERRCODE = 'unique_violation'" : "";
        ejecutar("CREATE FUNCTION " + nombre + "() RETURNS trigger AS $$ BEGIN IF " + condicion +
                 " THEN RAISE EXCEPTION 'falla de prueba'" + codigo + "; END IF; RETURN " + fila +
                 "; END $$ LANGUAGE plpgsql;\nCREATE TRIGGER " + nombre + " BEFORE " + evento +
                 " ON " + tabla + " FOR EACH ROW EXECUTE FUNCTION " + nombre + "();");
    } else if (motor_ == MotorPrueba::MariaDB) {
        // A taken key as the server reports one: SQLSTATE 23000, error 1062.
        const std::string senal =
            comoClaveRepetida ? "SIGNAL SQLSTATE '23000' SET MYSQL_ERRNO = 1062, "
                                "MESSAGE_TEXT = 'falla de prueba'"
                              : "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falla de prueba'";
        // The trigger body holds semicolons, at which the client would cut the statement; the
        // changed delimiter lets it reach the server whole.
        ejecutar("DELIMITER //\nCREATE TRIGGER " + nombre + " BEFORE " + evento + " ON " + tabla +
                 " FOR EACH ROW BEGIN IF " + condicion + " THEN " + senal +
                 "; END IF; END//\nDELIMITER ;");
    } else {
        // SQLite tells a taken key by its constraint error and its message.
        const std::string mensaje =
            comoClaveRepetida ? "UNIQUE constraint failed: falla de prueba" : "falla de prueba";
        // ABORT undoes the failing statement but leaves the transaction open, so the program under
        // test still has to roll back itself.
        ejecutar("CREATE TRIGGER " + nombre + " BEFORE " + evento + " ON " + tabla + " WHEN " +
                 condicion + " BEGIN SELECT RAISE(ABORT, '" + mensaje + "'); END;");
    }
    // Recorded only after ejecutar succeeds, so quitarFallas does not try to drop a trigger that
    // was never made. The text has the form PostgreSQL's DROP TRIGGER takes, table included.
    fallas_.push_back(nombre + " ON " + tabla);
}

void TBaseDemo::quitarFallas() {
    std::string sql;
    for (const auto& falla : fallas_) {
        const std::string nombre = falla.substr(0, falla.find(' '));
        // In PostgreSQL the trigger depends on its function, so it must be dropped first. The
        // function's name is the entry up to its first space: "falla2 ON t" gives falla2.
        sql += motor_ == MotorPrueba::PostgreSQL
                   ? "DROP TRIGGER " + falla + "; DROP FUNCTION " + nombre + "();\n"
                   : "DROP TRIGGER " + nombre + ";\n";  // SQLite, MariaDB
    }
    fallas_.clear();
    // With no faults in place no client is started, so calling this twice does no harm.
    if (!sql.empty()) {
        ejecutar(sql);
    }
}
