// Connecting: engine lookup, refused connections, connection names, file databases, and the
// connection of each access kind.

#include "dataaccess/DBobj.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "dataaccess/VelQuery.h"
#include "dataaccess/db_error.h"
#include "support/odbc_test_env.h"

namespace {

TDBParameters parametros(const std::string& alias, TDBAccess tipo = BDFireDac) {
    TDBParameters p;
    p.Alias = alias;
    p.Tipo = tipo;
    return p;
}

// The single value of `sql` on `conexion`.
std::string valor(DBConn& conexion, const std::string& sql) {
    TVelQuery q(conexion, true);
    q.SQL.Add(sql);
    q.SetActive(true);
    return q.Fields(0).AsString();
}

// The engine is recognised by pieces of the driver name, so version numbers and file patterns
// around them do not matter. Names that match no piece, PostgreSQL and SQLite among them, give an
// empty engine.
TEST(TipoMotorDeDriver, ByDriverName) {
    const std::pair<const char*, const char*> casos[] = {
        {"Microsoft Access Driver (*.mdb)", "ACCESS"},
        {"Microsoft Access Driver (*.mdb, *.accdb)", "ACCESS"},
        {"SQL Server", "SQLSERVER"},
        {"ODBC Driver 17 for SQL Server", "SQLSERVER"},
        {"SQLServer", ""},                                 // the blank is part of the rule
        {"Microsoft Access dBASE Driver (*.dbf)", "DBF"},  // the later match wins
        {"Firebird/InterBase(r) driver", "INTERBASE"},
        {"IB7 ODBC", "INTERBASE"},
        {"Adaptive Server Enterprise", "SYBASE"},
        {"Oracle in OraDB19Home1", "ORACLE"},
        {"MySQL ODBC 8.0 Unicode Driver", "MYSQL"},
        {"MariaDB Unicode", "MYSQL"},
        {"mariadb", "MYSQL"},
        {"PostgreSQL Unicode", ""},
        {"SQLite3", ""},
        {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", ""},
        {"", ""},
    };
    for (const auto& [driver, motor] : casos) {
        EXPECT_EQ(motor, TipoMotorDeDriver(driver)) << driver;
    }
}

// The fixture holds one unconnected DBConn for the test body, plus the shared ODBC environment.
// Tests that register data sources use names of their own, because that environment outlives a
// single test.
class Conexion : public ::testing::Test {
  protected:
    void SetUp() override { entorno = &entornoOdbcPrueba(); }

    // A system data source named `nombre` whose driver section `driver` is served by the SQLite
    // driver, on a database file of its own.
    void fuenteSqlite(TAmbitoFuente ambito, const std::string& nombre, const std::string& driver) {
        // Only the driver's name imitates another engine; the library behind it is SQLite's. That
        // lets the engine lookup be tested with a connection that really opens and no such server
        // installed.
        agregarDriver(driver, bibliotecaDriver("libsqlite3odbc.so"));
        // The file is named after the data source alone, so a user and a system source with the
        // same name point to the same file. They differ only in their driver.
        agregarFuenteDatos(
            ambito, nombre,
            {{"Driver", driver}, {"Database", (entorno->carpeta / (nombre + ".db")).string()}});
    }

    const TEntornoOdbcPrueba* entorno = nullptr;
    DBConn conexion;
};

TEST_F(Conexion, EngineComesFromTheDataSourcesDriver) {
    fuenteSqlite(TAmbitoFuente::Sistema, "fuente_access", "Microsoft Access Driver (*.mdb)");

    // The query checks below need an open connection, so a failure here ends the test.
    ASSERT_TRUE(conexion.Connect(parametros("fuente_access"), "")) << conexion.ultimoError();
    EXPECT_EQ("ACCESS", conexion.TipoMotor);
    TVelQuery consulta(conexion, true);
    // The statement object takes its engine from the connection it is made on.
    EXPECT_EQ("ACCESS", consulta.Driver());
    // For this engine, empty text is quoted as a literal holding one blank.
    EXPECT_EQ("' '", consulta.StrQuoted(""));

    // Data source names compare without regard to case.
    conexion.Connect(parametros("FUENTE_ACCESS"), "x");
    EXPECT_EQ("ACCESS", conexion.TipoMotor);
}

TEST_F(Conexion, UserDataSourceWinsOverSystemOne) {
    fuenteSqlite(TAmbitoFuente::Sistema, "fuente_doble", "SQL Server");
    fuenteSqlite(TAmbitoFuente::Usuario, "fuente_doble", "Oracle in OraClient");
    // A user data source without a driver does not hide the system one.
    fuenteSqlite(TAmbitoFuente::Sistema, "fuente_sin_driver", "Adaptive Server Anywhere");
    agregarFuenteDatos(TAmbitoFuente::Usuario, "fuente_sin_driver", {{"Driver", ""}});

    // The scopes of "fuente_doble" carry different drivers, so the engine tells which one was
    // used: ORACLE is the user's, SQLSERVER the system's.
    conexion.Connect(parametros("fuente_doble"), "");
    EXPECT_EQ("ORACLE", conexion.TipoMotor);
    conexion.Connect(parametros("fuente_sin_driver"), "");
    EXPECT_EQ("SYBASE", conexion.TipoMotor);
}

TEST_F(Conexion, UnknownDataSourceHasNoEngineAndDoesNotConnect) {
    EXPECT_FALSE(conexion.Connect(parametros("no_registrada"), ""));
    EXPECT_EQ("", conexion.TipoMotor);
    // A failed Connect leaves the object usable: it reports itself as closed and keeps a message
    // for ultimoError().
    EXPECT_FALSE(conexion.IsConnected());
    EXPECT_NE("", conexion.ultimoError());
}

TEST_F(Conexion, RefusedConnectionsGiveFalseWithoutThrowing) {
    agregarFuenteDatos(TAmbitoFuente::Sistema, "pg_puerto_cerrado",
                       {{"Driver", "PostgreSQL Unicode"},
                        {"Servername", "127.0.0.1"},
                        {"Port", "1"},
                        {"Database", "deposito_test"},
                        {"Username", "postgres"}});
    agregarFuenteDatos(TAmbitoFuente::Sistema, "driver_inexistente",
                       {{"Driver", "Driver que no esta"}});
    struct Caso {
        const char* nombre;
        TDBParameters parametros;
    };
    // A distinctive password, so that the search for it in the error text below cannot match by
    // accident.
    TDBParameters conClave = parametros("pg_puerto_cerrado");
    conClave.Username = "alguien";
    conClave.Password = "clave-secreta-123";
    TDBParameters vacios = parametros("", BDAdo);
    const Caso casos[] = {
        {"unknown data source", parametros("no_registrada")},
        {"nothing listening on the port", parametros("pg_puerto_cerrado")},
        {"with user and password", conClave},
        {"driver not installed", parametros("driver_inexistente", BDSqlConn)},
        {"ADO without data source or file", vacios},
        {"FireDAC without data source", parametros("", BDFireDac)},
        {"BDE", parametros(entorno->dsnSqlite, BDBDE)},
        {"undefined kind", parametros(entorno->dsnSqlite, BDUnDefined)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Starts as true so that the check after the call also fails if Connect throws and assigns
        // nothing.
        bool conectado = true;
        EXPECT_NO_THROW(conectado = conexion.Connect(c.parametros, ""));
        EXPECT_FALSE(conectado);
        EXPECT_FALSE(conexion.IsConnected());
        EXPECT_NE("", conexion.ultimoError());
        // The message can end up on a screen or in a log, so it must not carry the password.
        EXPECT_EQ(std::string::npos, conexion.ultimoError().find("clave-secreta-123"));
        // The user is stored even when the connection is refused. The same object serves the whole
        // table, so the row after "alguien" also proves that an empty user replaces the earlier
        // one.
        EXPECT_EQ(c.parametros.Username, conexion.Usuario);
    }
}

TEST_F(Conexion, ParadoxIsNotServedButNamesItsEngine) {
    fuenteSqlite(TAmbitoFuente::Sistema, "fuente_access2", "Microsoft Access Driver (*.mdb)");
    EXPECT_FALSE(conexion.Connect(parametros("fuente_access2", BDParadox), ""));
    // Here the engine comes from the access kind: the driver of this data source would have given
    // ACCESS.
    EXPECT_EQ("PARADOX", conexion.TipoMotor);
    EXPECT_EQ(BDParadox, conexion.tipo);
    EXPECT_FALSE(conexion.IsConnected());

    // A statement object of a kind that is not served does nothing.
    TVelQuery q(conexion, true);
    q.SQL.Add("select 1");
    EXPECT_NO_THROW(q.SetActive(true));
    EXPECT_FALSE(q.Active());
    // Eof() is true without an open result, so a read loop over such an object ends at once.
    EXPECT_TRUE(q.Eof());
    EXPECT_NO_THROW(q.Next());
    EXPECT_EQ(0, q.RecordCount());
    EXPECT_EQ("", q.ExecSQL());
}

TEST_F(Conexion, ConnectionNameMustBeAnIdentifier) {
    struct Caso {
        const char* alias;
        const char* nombre;
        bool valido;
    };
    // The table keeps raw pointers into this string, so it has to outlive the loop and stay
    // unchanged.
    const std::string dsn = entorno->dsnSqlite;
    // An empty name stands for the default, an underscore followed by the alias. A valid alias
    // such as "DEPO-1" in a data source list can therefore still give an invalid connection name,
    // "_DEPO-1".
    const Caso casos[] = {
        {dsn.c_str(), "", true},  // "_deposito_sqlite"
        {dsn.c_str(), "deposito_sqlite1999", true},
        {dsn.c_str(), "_x", true},
        {dsn.c_str(), "con blanco", false},
        {dsn.c_str(), "a-b", false},
        {dsn.c_str(), "a.b", false},
        {dsn.c_str(), "1abc", false},
        {dsn.c_str(), "ñandu", false},
        {"mi alias", "", false},  // the default name "_mi alias"
        {"DEPO-1", "", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.alias) + " / " + c.nombre);
        // A fresh object for each row, so that IsConnected() after a rejected name cannot reflect
        // an earlier success.
        DBConn otra;
        if (c.valido) {
            EXPECT_TRUE(otra.Connect(parametros(c.alias), c.nombre)) << otra.ultimoError();
        } else {
            // A bad name throws instead of returning false as a refused connection does. Callers
            // that test only the result of Connect do not catch this.
            EXPECT_THROW(otra.Connect(parametros(c.alias), c.nombre), std::invalid_argument);
            EXPECT_FALSE(otra.IsConnected());
        }
    }
}

TEST_F(Conexion, FileFormOpensThatDatabaseFile) {
    for (TDBAccess tipo : {BDFireDac, BDAdo}) {
        SCOPED_TRACE(tipo);
        // The kind is part of the file name, so the file left by the first round cannot satisfy
        // the check of the second.
        const std::filesystem::path archivo =
            entorno->carpeta / ("archivo_" + std::to_string(tipo) + ".db");
        // The alias stays set next to the path: it is the path that decides what is opened.
        TDBParameters p = parametros(entorno->dsnSqlite, tipo);
        p.Path = archivo.string();
        DBConn conArchivo;
        ASSERT_TRUE(conArchivo.Connect(p, "")) << conArchivo.ultimoError();
        TVelQuery q(conArchivo, true);
        // SQLite may put off creating the file until something is stored, so a table is created
        // before looking for it.
        q.SQL.Add("create table en_archivo (x integer)");
        q.ExecSQL();
        EXPECT_TRUE(std::filesystem::exists(archivo));

        // The data source is not opened, but still names the engine.
        EXPECT_EQ("", conArchivo.TipoMotor);
        EXPECT_THROW(valor(conexion, "select count(*) from en_archivo"), DBError);
    }
    // BDSqlConn has no file form: it opens the data source.
    TDBParameters p = parametros(entorno->dsnSqlite, BDSqlConn);
    p.Path = (entorno->carpeta / "no_se_usa.db").string();
    ASSERT_TRUE(conexion.Connect(p, ""));
    EXPECT_FALSE(std::filesystem::exists(p.Path));
}

TEST_F(Conexion, EachKindKeepsItsOwnConnection) {
    ASSERT_TRUE(conexion.Connect(parametros(entorno->dsnSqlite, BDFireDac), ""));
    // A statement object is tied to the connection of the kind that is current when it is made.
    // The next Connect changes the kind of `conexion`, but not that of this object.
    TVelQuery deFireDac(conexion, true);
    ASSERT_TRUE(conexion.Connect(parametros(entorno->dsnSqlite, BDSqlConn), ""));
    EXPECT_EQ(BDSqlConn, conexion.tipo);

    // The first kind's connection stays open for the statement objects made on it.
    deFireDac.SQL.Add("select 1");
    deFireDac.SetActive(true);
    EXPECT_EQ(1, deFireDac.Fields(0).AsInteger());

    conexion.DeConnect();  // closes the current kind's connection only
    EXPECT_FALSE(conexion.IsConnected());
    // Closing and opening again sends the statement once more, so the value below cannot come from
    // rows read before DeConnect().
    deFireDac.SetActive(false);
    deFireDac.SetActive(true);
    EXPECT_EQ(1, deFireDac.Fields(0).AsInteger());
}

TEST_F(Conexion, StatementObjectsSurviveAReconnect) {
    ASSERT_TRUE(conexion.Connect(parametros(entorno->dsnSqlite), ""));
    TVelQuery q(conexion, true);
    // Two rows, so that there is still one left to fetch when the connection is closed.
    q.SQL.Add("select 1 union all select 2");
    q.SetActive(true);

    conexion.DeConnect();
    EXPECT_FALSE(conexion.IsConnected());
    try {
        q.Next();
        FAIL() << "reading after the connection closed must fail";
    } catch (const DBError& e) {
        // 08003 is the standard state for a connection that does not exist. The failed read also
        // closes the query, as the next check shows.
        EXPECT_EQ("08003", e.sqlState());
    }
    EXPECT_FALSE(q.Active());
    // Opening fails as well until the connection is back; the object does not reconnect by itself.
    EXPECT_THROW(q.SetActive(true), DBError);

    ASSERT_TRUE(conexion.Connect(parametros(entorno->dsnSqlite), "")) << conexion.ultimoError();
    // The same object works on the new connection with the SQL text it already had, and starts
    // again at the first row.
    q.SetActive(true);
    EXPECT_EQ(1, q.Fields(0).AsInteger());
    q.Next();
    EXPECT_EQ(2, q.Fields(0).AsInteger());
}

TEST_F(Conexion, CredentialsOnPostgreSQL) {
    SALTAR_SIN_SERVIDOR(MotorPrueba::PostgreSQL);
    // Empty user and password: the data source's own user applies.
    ASSERT_TRUE(conexion.Connect(parametros(entorno->dsnPostgres), "")) << conexion.ultimoError();
    EXPECT_EQ("", conexion.Usuario);
    EXPECT_EQ("postgres", valor(conexion, "select current_user"));

    TDBParameters otroUsuario = parametros(entorno->dsnPostgres);
    otroUsuario.Username = "usuario_que_no_existe";
    // A semicolon ends a value in an ODBC connection string and a brace closes a quoted one, so
    // this password breaks the string unless it is escaped.
    otroUsuario.Password = "otra;clave}rara";
    EXPECT_FALSE(conexion.Connect(otroUsuario, ""));
    // The user name in the message shows that the login attempt was made with that name and not
    // with the data source's own user.
    EXPECT_NE(std::string::npos, conexion.ultimoError().find("usuario_que_no_existe"))
        << conexion.ultimoError();
    // The stored password is the one given, without the escaping needed for the connection string.
    EXPECT_EQ("otra;clave}rara", conexion.Password);

    // A user without a password is enough here, unlike the first case, where both were left empty.
    TDBParameters explicito = parametros(entorno->dsnPostgres);
    explicito.Username = "postgres";
    EXPECT_TRUE(conexion.Connect(explicito, "")) << conexion.ultimoError();
}

}  // namespace
