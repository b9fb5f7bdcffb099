// The programs run as a web server runs them: clean environment, body on
// standard input, answer parsed from standard output.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include "base/codificacion.h"
#include "support/cgi.h"
#include "support/log_respuesta.h"
#include "support/odbc_test_env.h"
#include "support/vigia_carpeta.h"

namespace {

namespace fs = std::filesystem;

// Gives the three CGI variables that the form tests share. The result is a map of its own, so a
// test can add variables before the run, as those for ODBC and QUERY_STRING do. Passing "" as the
// cookie sends HTTP_COOKIE empty, which stands for a request without a device.
std::map<std::string, std::string> peticion(const std::string& ruta,
                                            const std::string& cookie = "dispositivo=PDA1") {
    return {{"PATH_INFO", ruta},
            {"HTTP_COOKIE", cookie},
            {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
}

std::string leerArchivo(const fs::path& archivo) {
    // Binary mode keeps each \r\n as it is on disk; the tests compare these bytes with what the
    // program answered.
    std::ifstream entrada(archivo, std::ios::binary);
    // The empty braces build the end-of-stream iterator. A file that cannot be opened yields an
    // empty string, so a test looking for text in it fails on its own expectation instead of on an
    // exception.
    return std::string((std::istreambuf_iterator<char>(entrada)), {});
}

// A copy of each program in a folder of its own, with a site.cfg whose
// DIRTEMP points inside that folder.
class ProgramasTest : public ::testing::Test {
  protected:
    // Runs before each test, once the two folders below exist. The tmp folder has to be made here:
    // the programs report an absent DIRTEMP as an error, as the status 500 test shows.
    void SetUp() override {
        // The list holds pointers to the unique_ptr members, since the members themselves cannot
        // be copied into it; hence the double dereference in the body.
        for (auto* programa : {&reservas_, &ingresos_}) {
            fs::create_directory((*programa)->carpeta() / "tmp");
            // Data sources that do not exist: every action finds no database.
            (*programa)->escribirSiteCfg(
                "DBALIASDEPOSITO=NO_EXISTE\r\nDBALIAS=NO_EXISTE\r\nDIRTEMP=" +
                ((*programa)->carpeta() / "tmp").string() + "\r\n");
        }
    }

    // GoogleTest builds a new fixture object for each test, so a test may delete site.cfg, change
    // permissions or add files here without disturbing the next one.
    std::unique_ptr<TCarpetaPrograma> reservas_ = std::make_unique<TCarpetaPrograma>("reservas");
    std::unique_ptr<TCarpetaPrograma> ingresos_ = std::make_unique<TCarpetaPrograma>("ingresos");
};

// Paths that ingresos does not treat as an action get the default answer, which names the
// program's folder with a closing slash. Only PATH_INFO is set: neither a cookie nor a content
// type is needed.
TEST_F(ProgramasTest, IngresosDefaultAnswersWithAndWithoutSiteCfg) {
    for (const char* ruta : {"", "/", "/default", "/doy_articulos_con_mismo_barcode", "/xyz"}) {
        const auto r = ejecutarCgi(ingresos_->programa(), {{"PATH_INFO", ruta}});
        EXPECT_EQ(r.status, 200) << ruta;
        EXPECT_EQ(r.contentType, "text/html");
        EXPECT_EQ(r.cuerpo, "Probando " + ingresos_->carpeta().string() + "/") << ruta;
    }
    // The second round takes away both site.cfg and PATH_INFO, so the default answer can depend on
    // neither.
    fs::remove(ingresos_->carpeta() / "site.cfg");
    const auto r = ejecutarCgi(ingresos_->programa(), {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.cuerpo, "Probando " + ingresos_->carpeta().string() + "/");
}

TEST_F(ProgramasTest, ProgramStartedThroughALinkFindsTheFolderOfItsRealFile) {
    const fs::path enlace = reservas_->carpeta() / "enlace";
    // The link lies in the folder of reservas but points to ingresos. A program that trusted the
    // path it was started with would answer the reservas folder, and the two names would differ.
    fs::create_symlink(ingresos_->programa(), enlace);
    const auto r = ejecutarCgi(enlace, {});
    EXPECT_EQ(r.cuerpo, "Probando " + ingresos_->carpeta().string() + "/");
}

TEST_F(ProgramasTest, EnvelopeBytesOfAnUnconnectedRequest) {
    const auto r = ejecutarCgi(reservas_->programa(), peticion("/doy_cajas"), "codigo=-5");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.crudo,
              "Content-Type: text/html\r\n"
              "X-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'none'; sandbox\r\n\r\n"
              "{\r\n"
              "\"cajas\": [\r\n"
              "]\r\n"
              ",\"cabezalCodigo\": -5\r\n"
              ",\"cabezalEstado\": 0\r\n"
              ",\"codigo\": 404\r\n"
              ",\"detalle\": \"No se pudo conectar a la base de datos. \"\r\n"
              ",\"detener\": true\r\n"
              ",\"redireccionar\": \"desglose/index.html\"\r\n"
              "}\r\n");
}

TEST_F(ProgramasTest, EveryJsonActionAnswersTheLastFailingCheckAndNever405) {
    // primeraLinea is the first line of the body without its line end. Some actions open with a
    // brace and others with a brace and a blank, and the table records which.
    struct Caso {
        TCarpetaPrograma* programa;
        const char* ruta;
        const char* primeraLinea;
    };
    const Caso casos[] = {
        {reservas_.get(), "/cargo", "{ "},
        {reservas_.get(), "/borrar_pickeos", "{"},
        {reservas_.get(), "/doy_cajas", "{"},
        {reservas_.get(), "/resSalvoLineaPickeo", "{"},
        {reservas_.get(), "/reservaCargoDocumentos", "{ "},
        {reservas_.get(), "/salidasCargoDocumentos", "{ "},
        {reservas_.get(), "/getCantidadDeArticulosEnCaja", "{"},
        {ingresos_.get(), "/cargoDocumentos", "{ "},
        {ingresos_.get(), "/cargo", "{ "},
        {ingresos_.get(), "/salvoLinea", "{"},
        {ingresos_.get(), "/borro_linea", "{"},
        {ingresos_.get(), "/doy_cajas", "{"},
        {ingresos_.get(), "/getCantidadDePickeosDeDispositivo", "{ "},
        {ingresos_.get(), "/getCantidadDeArticulosEnCaja", "{ "},
    };
    for (const auto& caso : casos) {
        // Adds the path to each failure message; without it a failing expectation in the loop
        // would not tell which action it belongs to.
        SCOPED_TRACE(caso.ruta);
        // Without the device cookie and without a database: 404, not 401.
        const auto r = ejecutarCgi(caso.programa->programa(), peticion(caso.ruta, ""), "");
        EXPECT_EQ(r.status, 200);
        // The line end is part of the comparison, so "{" does not accept an answer that opens with
        // "{ ".
        EXPECT_TRUE(r.cuerpo.starts_with(std::string(caso.primeraLinea) + "\r\n")) << r.cuerpo;
        EXPECT_TRUE(r.cuerpo.ends_with("\r\n}\r\n")) << r.cuerpo;
        // Two checks fail in this request, device and database, and the answer must carry the code
        // of the database one.
        EXPECT_NE(r.cuerpo.find("\"codigo\": 404\r\n"), std::string::npos) << r.cuerpo;
        EXPECT_EQ(r.cuerpo.find("\"codigo\": 405"), std::string::npos) << r.cuerpo;
    }
}

TEST_F(ProgramasTest, LogMemberListsTheLinesInOrder) {
    const auto r =
        ejecutarCgi(reservas_->programa(), peticion("/resSalvoLineaPickeo"), "codigo=1&cantidad=0");
    const std::string& c = r.cuerpo;
    // find gives npos, the largest size_t, for an absent text, so an absent left-hand text fails
    // its EXPECT_LT. The two ASSERT lines stop the test early when the log member is not there at
    // all.
    const auto pos = [&](const std::string& texto) { return c.find(texto); };
    ASSERT_NE(pos(",\"log\": [\r\n\""), std::string::npos) << c;
    ASSERT_NE(pos(" - ARCHIVO DE CONFIGURACION CARGADO CORRECTO\"\r\n"), std::string::npos);
    EXPECT_LT(pos("ARCHIVO DE CONFIGURACION"), pos("Procedimiento: SALVO LINEA."));
    EXPECT_LT(pos("Procedimiento: SALVO LINEA."), pos("Verifico datos."));
    // The text searched for includes the end of the array and of the object: this log line is the
    // last one, and log is the last member of the answer.
    EXPECT_LT(pos("Verifico datos."), pos("Termina procedimiento.\"\r\n]\r\n}\r\n"));
    // In the file a line ends with \r\n alone, without the quotes it has inside the JSON.
    const std::string log = leerArchivo(reservas_->carpeta() / "tmp" / "log.txt");
    EXPECT_NE(log.find(" - Termina procedimiento.\r\n"), std::string::npos) << log;
}

TEST_F(ProgramasTest, EachRequestWritesItsLogOnceWithTheLinesItAnswers) {
    struct Caso {
        TCarpetaPrograma* programa;
        const char* ruta;
        const char* cuerpo;
        bool conLog;  // whether the answer carries the log member
    };
    // Covers both programs, an action whose answer carries the log, actions whose answer does not,
    // and the default answer. The log file is expected in all four cases.
    const Caso casos[] = {
        {reservas_.get(), "/resSalvoLineaPickeo", "codigo=1&cantidad=0", true},
        {reservas_.get(), "/cargo", "codigo=1", false},
        {ingresos_.get(), "/doy_cajas", "codigo=1", false},
        {ingresos_.get(), "/default", "", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.ruta);
        const fs::path tmp = caso.programa->carpeta() / "tmp";
        // The watcher has to exist before the program starts, or the write would go uncounted.
        // Each case gets a new one, so its count begins at zero even though the ingresos cases
        // share a folder.
        TVigiaCarpeta vigia(tmp);
        const auto r = ejecutarCgi(caso.programa->programa(), peticion(caso.ruta), caso.cuerpo);
        EXPECT_EQ(r.status, 200);
        // One write for the whole request: a program that wrote line by line would give a higher
        // count.
        EXPECT_EQ(vigia.escrituras("log.txt"), 1);
        const std::string log = leerArchivo(tmp / "log.txt");
        EXPECT_NE(log.find(" - ARCHIVO DE CONFIGURACION CARGADO CORRECTO\r\n"), std::string::npos)
            << log;
        if (caso.conLog) {
            // The file holds the lines of the answer's log member, in order.
            EXPECT_EQ(mensajesDelArchivoLog(log), mensajesLog(r.cuerpo));
        }
    }
}

TEST_F(ProgramasTest, ReservasCargoKeepsADiagnosticCopyOfItsAnswer) {
    const auto r = ejecutarCgi(reservas_->programa(), peticion("/cargo"), "codigo=1");
    EXPECT_EQ(r.status, 200);
    // The copy equals cuerpo, not crudo: it holds the JSON body without the headers, byte for
    // byte.
    EXPECT_EQ(leerArchivo(reservas_->carpeta() / "tmp" / "json.txt"), r.cuerpo);
}

TEST_F(ProgramasTest, ADiagnosticCopyThatCannotBeWrittenEndsWithStatus500) {
    // The angle brackets in the folder name test the escaping of the error page: <dir> must come
    // back as &lt;dir&gt;, both in the file path and in the folder path.
    reservas_->escribirSiteCfg(
        "DBALIASDEPOSITO=NO_EXISTE\r\nDBALIAS=NO_EXISTE\r\nDIRTEMP=/nonexistent/<dir>\r\n");
    const auto r = ejecutarCgi(reservas_->programa(), peticion("/cargo"), "codigo=1");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.contentType, "text/html");
    EXPECT_NE(
        r.cuerpo.find("/nonexistent/&lt;dir&gt;/json.txt: la carpeta /nonexistent/&lt;dir&gt; "
                      "no existe"),
        std::string::npos)
        << r.cuerpo;
    // The error page replaces the JSON answer; no part of that answer may have gone out before the
    // failure.
    EXPECT_EQ(r.cuerpo.find("\"codigo\""), std::string::npos);
}

// A site.cfg the programs cannot read: the JSON actions fail with a page that names the file and
// says what is wrong, the same goes to the web server's error log, and default still answers.
TEST_F(ProgramasTest, AnUnreadableSiteCfgIsNamedInTheFailurePageAndTheErrorLog) {
    const fs::path cfg = reservas_->carpeta() / "site.cfg";
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        std::optional<TUsuarioCgi> usuario;
        const char* motivo;
    };
    const Caso casos[] = {
        {"missing", [&] { fs::remove(cfg); }, std::nullopt, "no existe"},
        {"a folder in its place",
         [&] {
             fs::remove(cfg);
             fs::create_directory(cfg);
         },
         std::nullopt, "es una carpeta"},
        {"not readable by the server's user",
         [&] {
             fs::remove_all(cfg);
             reservas_->escribirSiteCfg("DBALIASDEPOSITO=NO_EXISTE\r\nDBALIAS=NO_EXISTE\r\n");
             fs::permissions(cfg, fs::perms::owner_read | fs::perms::owner_write);
         },
         usuarioSinPrivilegios(), "el usuario nobody (uid 65534) no tiene permiso de lectura"},
    };
    // The server's user must reach the program.
    fs::permissions(reservas_->carpeta(), fs::perms::owner_all | fs::perms::group_exec |
                                              fs::perms::others_exec | fs::perms::group_read |
                                              fs::perms::others_read);
    fs::copy_file(ingresos_->programa(), reservas_->carpeta() / "ingresos");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        caso.preparar();
        const std::string mensaje =
            "No se pudo leer el archivo de configuración " + cfg.string() + ": " + caso.motivo;
        const auto r =
            ejecutarCgi(reservas_->programa(), peticion("/cargo"), "codigo=1", caso.usuario);
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.cuerpo.find(utf8ACp1252(mensaje)), std::string::npos) << r.cuerpo;
        // Once: the error log of a busy site is read line by line.
        const auto primera = r.errores.find(mensaje);
        EXPECT_NE(primera, std::string::npos) << r.errores;
        EXPECT_EQ(r.errores.find(mensaje, primera + 1), std::string::npos) << r.errores;
        EXPECT_EQ(r.cuerpo.find("invalid connection name"), std::string::npos) << r.cuerpo;

        const auto porDefecto =
            ejecutarCgi(reservas_->carpeta() / "ingresos", {}, "", caso.usuario);
        EXPECT_EQ(porDefecto.status, 200);
        EXPECT_EQ(porDefecto.cuerpo, "Probando " + reservas_->carpeta().string() + "/");
    }
}

// A DIRTEMP the server's user cannot write: the action that must keep a diagnostic copy fails
// with a page naming the copy and the folder, the others answer; the error log says why the
// files are missing. Nothing is written there.
TEST_F(ProgramasTest, AnUnwritableDirTempIsNamedInTheFailurePageAndTheErrorLog) {
    const fs::path tmp = reservas_->carpeta() / "tmp";
    fs::permissions(reservas_->carpeta(), fs::perms::owner_all | fs::perms::group_exec |
                                              fs::perms::others_exec | fs::perms::group_read |
                                              fs::perms::others_read);
    // Mode 0711: nobody can pass through the folder but not create files in it. The owner keeps
    // full access, which the emptiness check at the end needs to list the folder.
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string motivo =
        "el usuario nobody (uid 65534) no tiene permiso de escritura en "
        "la carpeta " +
        tmp.string();

    const auto r =
        ejecutarCgi(reservas_->programa(), peticion("/cargo"), "codigo=1", usuarioSinPrivilegios());
    EXPECT_EQ(r.status, 500);
    // Both the page and the error log are searched for this same text without conversion, since
    // its fixed words are plain ASCII.
    const std::string copia = "No se pudo escribir " + (tmp / "json.txt").string() + ": " + motivo;
    EXPECT_NE(r.cuerpo.find(copia), std::string::npos) << r.cuerpo;
    EXPECT_NE(r.errores.find(copia), std::string::npos) << r.errores;
    // The log failure is looked for in the error log only; the page tells of the copy, which is
    // what made the request fail.
    const std::string log = "No se pudo escribir " + (tmp / "log.txt").string() + ": " + motivo;
    EXPECT_NE(r.errores.find(log), std::string::npos) << r.errores;

    // doy_cajas keeps no diagnostic copy, so the log is all it cannot write, and that must not
    // change its status.
    const auto otra = ejecutarCgi(reservas_->programa(), peticion("/doy_cajas"), "codigo=1",
                                  usuarioSinPrivilegios());
    EXPECT_EQ(otra.status, 200);
    EXPECT_NE(otra.errores.find(log), std::string::npos) << otra.errores;
    EXPECT_TRUE(fs::is_empty(tmp));
}

// An SQLite database the server's user can read but not write: the request goes on as before,
// and its log and the web server's error log name what is missing (SQLite writes its journal
// beside the file, so the folder counts as much as the file).
TEST_F(ProgramasTest, AnUnwritableSqliteDatabaseIsNamedInTheLogAndTheErrorLog) {
    const TEntornoOdbcPrueba& odbc = entornoOdbcPrueba();
    // The server's user reads the ODBC settings and reaches the program.
    for (const fs::path& carpeta : {odbc.carpeta, reservas_->carpeta()}) {
        // The bits are added to those already there; replacing the mode would take away the
        // owner's access. Execute permission on a folder is enough to reach a file whose name is
        // known.
        fs::permissions(carpeta, fs::perms::others_exec | fs::perms::group_exec,
                        fs::perm_options::add);
    }
    for (const fs::path& ini : {odbc.odbcinstIni, odbc.sistemaIni, odbc.usuarioIni}) {
        fs::permissions(ini, fs::perms::others_read, fs::perm_options::add);
    }
    const fs::path carpeta = reservas_->carpeta() / "base";
    const fs::path archivo = carpeta / "deposito.db";
    // The process id keeps apart the data sources of test processes that run at the same time.
    const std::string dsn = "sin_escritura_" + std::to_string(::getpid());
    agregarFuenteDatos(TAmbitoFuente::Sistema, dsn,
                       {{"Driver", "SQLite3"}, {"Database", archivo.string()}});
    // With DIRTEMP absent no log file can be written, so the database message is looked for in the
    // answer's log member, which resSalvoLineaPickeo carries.
    reservas_->escribirSiteCfg("DBALIASDEPOSITO=" + dsn + "\r\nDBALIAS=" + dsn +
                               "\r\nDIRTEMP=/nonexistent\r\n");
    const std::string usuario = "el usuario nobody (uid 65534) no tiene permiso de escritura en ";
    struct Caso {
        const char* nombre;
        fs::perms carpeta;
        fs::perms archivo;
        std::string motivo;
    };
    // 0777 and 0755: with the second, nobody can read and enter but not write. Each case withholds
    // write permission from one of the two paths, and the last from neither.
    const fs::perms todos = fs::perms::all;
    const fs::perms leer = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    const Caso casos[] = {
        {"folder", leer, todos,
         usuario + "la carpeta " + carpeta.string() +
             " (SQLite escribe allí sus archivos -journal, -wal y -shm)"},
        {"file", todos, leer, usuario + "el archivo"},
        {"both writable", todos, todos, ""},
    };
    fs::create_directory(carpeta);
    std::ofstream(archivo).flush();  // an empty file is an empty database
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Both modes are set in full on every turn, so nothing remains of the case before.
        fs::permissions(carpeta, caso.carpeta);
        fs::permissions(archivo, caso.archivo);
        auto entorno = peticion("/resSalvoLineaPickeo");
        // The program starts with a clean environment, so the places of the ODBC settings have to
        // be handed over explicitly.
        entorno.insert(
            {{"ODBCSYSINI", odbc.carpeta.string()}, {"ODBCINI", odbc.usuarioIni.string()}});
        const auto r = ejecutarCgi(reservas_->programa(), entorno, "codigo=1&cantidad=0",
                                   usuarioSinPrivilegios());
        ASSERT_EQ(r.status, 200) << r.cuerpo << r.errores;
        // The connection must succeed in the three cases: a database without write permission is
        // reported, not refused.
        EXPECT_NE(r.cuerpo.find(" - CONECTADO\""), std::string::npos) << r.cuerpo;
        const std::string mensaje =
            "La base de datos " + archivo.string() + " no se puede escribir: " + caso.motivo;
        if (caso.motivo.empty()) {
            EXPECT_EQ(r.cuerpo.find("no se puede escribir"), std::string::npos) << r.cuerpo;
            EXPECT_EQ(r.errores.find("no se puede escribir"), std::string::npos) << r.errores;
        } else {
            // In the answer the message is closed by the quote of its JSON string, and in the
            // error log by a line break. Including them proves that the motive is the last thing
            // said.
            EXPECT_NE(r.cuerpo.find(utf8ACp1252(" - " + mensaje + "\"")), std::string::npos)
                << r.cuerpo;
            EXPECT_NE(r.errores.find(mensaje + "\n"), std::string::npos) << r.errores;
        }
    }
}

// The refused body is read to its end before the answer: a web server that writes the whole body
// into the program (Apache's mod_cgid) then delivers the 413 page instead of failing on a closed
// pipe. The pipe holds 64 KiB, so a program that stopped reading would leave most unwritten.
TEST_F(ProgramasTest, ABodyOverOneMebibyteIsReadToItsEndThenRefused) {
    // The body is 3,145,728 letters plus the 11 bytes of "codigo=1&x=", about three times the
    // limit and far more than the pipe can hold.
    const std::string cuerpo = "codigo=1&x=" + std::string(3 * 1024 * 1024, 'a');
    const auto r = ejecutarCgi(reservas_->programa(), peticion("/cargo"), cuerpo);
    EXPECT_EQ(r.status, 413);
    EXPECT_NE(r.cuerpo.find("Solicitud demasiado grande"), std::string::npos) << r.cuerpo;
    // entregados has to reach all 3,145,739 bytes; a program that stopped at the limit would leave
    // it lower.
    EXPECT_EQ(r.entregados, cuerpo.size());
    // A refusal is an ordinary answer, so the program still ends with exit code 0.
    EXPECT_EQ(r.codigoSalida, 0);
}

TEST_F(ProgramasTest, FieldsComeFromTheQueryOrTheBodyAsEachActionSays) {
    // doy_cajas reads the body: the code in the query string is not seen.
    auto entorno = peticion("/doy_cajas");
    // The two sources carry different codes, 9 and 4, so the echo in the answer tells which one
    // was read.
    entorno["QUERY_STRING"] = "codigo=9";
    const auto r = ejecutarCgi(reservas_->programa(), entorno, "codigo=4");
    EXPECT_NE(r.cuerpo.find(",\"cabezalCodigo\": 4\r\n"), std::string::npos) << r.cuerpo;
}

}  // namespace
