/*
 * Builds page contexts over a temporary folder and checks what they take from a request and from
 * site.cfg. Constructing a page reads the settings, so a test writes site.cfg first and then asks
 * the fixture for a page; inicializar afterwards fills the fields and cookies from a TWebRequest.
 * Destroying a page writes its log, which is why some tests drop the page before they look at the
 * disk. Most tables pair an input with a predicate over the finished page and a description shown
 * on failure. The folder is new for each test, but TMPDIR belongs to the whole process and has to
 * be put back by the test that changes it.
 */
#include "frame/objetos_ws.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "support/cgi.h"

namespace {

namespace fs = std::filesystem;

// A page context over a folder that may hold a site.cfg.
class PaginaTest : public ::testing::Test {
  protected:
    // Joining an empty path leaves a trailing separator, so string() gives TPagina a folder name
    // that ends in a slash.
    void SetUp() override { carpeta_ = carpetaTemporalNueva("pagina") / ""; }
    // Pages held in a test body die before this runs, so a log written on their destruction still
    // finds its folder.
    void TearDown() override { fs::remove_all(carpeta_); }

    // Binary mode keeps CR LF, byte order marks and NUL bytes as given. A second call replaces the
    // previous text, and the temporary stream is closed by the end of the statement, so a page
    // made next sees the whole file.
    void siteCfg(const std::string& contenido) {
        std::ofstream(carpeta_ / "site.cfg", std::ios::binary) << contenido;
    }
    // The constructor itself loads site.cfg: errorActual is already set when this returns. Call
    // siteCfg before it, since a later change to the file is not seen in the checks made here.
    std::unique_ptr<TPagina> pagina() { return std::make_unique<TPagina>(carpeta_.string()); }

    fs::path carpeta_;
};

// Passing false leaves the database out, so fields can be read without usable settings; with true
// a page lacking site.cfg throws, as UnreadableSiteCfgIsLoggedAndSetsError405 shows. Returning the
// same page lets the call sit inside an expectation.
TPagina& leer(TPagina& p, const TWebRequest& request, int method) {
    p.inicializar(request, method, false);
    return p;
}

// A predicate instead of an expected value lets one table check integers, reals, flags and texts,
// or two fields at once.
struct CasoCampo {
    const char* query;
    std::function<bool(const TPagina&)> cumple;
    const char* descripcion;
};

TEST_F(PaginaTest, ReadsEveryKindOfFieldAsTheDevicesSendIt) {
    // Malformed integers keep their leading digits but lose the sign: "-12abc" gives 12 while
    // "-12" gives -12. A malformed real gives 0 instead of its leading part, so "2,5" is not 2.
    // Percent-decoded bytes are read as Windows-1252, so %C3%B1 becomes two characters, and
    // raising to capitals leaves accented letters as they are.
    const CasoCampo casos[] = {
        {"codigo=12abc", [](const TPagina& p) { return p.codigo == 12; }, "trailing garbage"},
        {"codigo=-12abc", [](const TPagina& p) { return p.codigo == 12; },
         "sign dropped on garbage"},
        {"codigo=-12", [](const TPagina& p) { return p.codigo == -12; }, "negative"},
        {"codigo=abc", [](const TPagina& p) { return p.codigo == 0; }, "not a number"},
        {"codigo=", [](const TPagina& p) { return p.codigo == 0; }, "empty"},
        {"otro=5", [](const TPagina& p) { return p.codigo == 0; }, "absent"},
        {"CODIGO=7", [](const TPagina& p) { return p.codigo == 7; }, "name in capitals"},
        {"codigo=+8+", [](const TPagina& p) { return p.codigo == 8; }, "plus sign, blank trimmed"},
        {"codigo=3&codigo=4", [](const TPagina& p) { return p.codigo == 3; }, "first wins"},
        {"cantidad=2.5", [](const TPagina& p) { return p.cantidad == 2.5; }, "real"},
        {"cantidad=-1e2", [](const TPagina& p) { return p.cantidad == -100; }, "exponent"},
        {"cantidad=2,5", [](const TPagina& p) { return p.cantidad == 0; }, "comma is malformed"},
        {"ubicacion=a-12b", [](const TPagina& p) { return p.ubicacion == "A-12B"; }, "upper"},
        {"ubicacion=%C3%B1a", [](const TPagina& p) { return p.ubicacion == "Ã±A"; },
         "cp1252 bytes; only a-z are raised"},
        {"ubicacion=%F1a", [](const TPagina& p) { return p.ubicacion == "ñA"; }, "accent kept"},
        {"ubicacionDesde=b1&ubicacionHasta=c2",
         [](const TPagina& p) { return p.ubicacionDesde == "B1" && p.ubicacionHasta == "C2"; },
         "range upper"},
        {"veoCli=si", [](const TPagina& p) { return p.etqImpCli; }, "si"},
        {"veoCli=S", [](const TPagina& p) { return p.etqImpCli; }, "S"},
        {"veoCli=true", [](const TPagina& p) { return !p.etqImpCli; }, "true is no"},
        {"veoCli=N", [](const TPagina& p) { return !p.etqImpCli; }, "N"},
        {"veoCli=", [](const TPagina& p) { return !p.etqImpCli; }, "empty no"},
        {"daniada=1", [](const TPagina& p) { return p.daniada; }, "uno"},
        {"daniada=2", [](const TPagina& p) { return !p.daniada; }, "dos"},
        {"refrescar=2", [](const TPagina& p) { return p.refrescar; }, "not zero"},
        {"refrescar=0", [](const TPagina& p) { return !p.refrescar; }, "zero"},
        {"clienteNombre=+Pe%F1a+%26+Cia+",
         [](const TPagina& p) { return p.clienteNombre == "Peña & Cia"; }, "decoded, trimmed"},
        {"articulo=779%0A", [](const TPagina& p) { return p.articuloBarcode == "779"; },
         "control characters trimmed"},
        {"todos=S&orderBy=nombre&orderByDesc=1",
         [](const TPagina& p) {
             // orderBy keeps its small letters, unlike the ubicacion fields.
             return p.ver_todos == "S" && p.orderBy == "nombre" && p.orderByDescendiente;
         },
         "listing options"},
        {"dispositivo=PDA9", [](const TPagina& p) { return p.dispositivoAResgistrar == "PDA9"; },
         "device to register is a field"},
    };
    for (const auto& caso : casos) {
        const TWebRequest request({{"QUERY_STRING", caso.query}}, "");
        // A new page for each case keeps fields set by the previous query from satisfying this
        // one.
        auto p = pagina();
        EXPECT_TRUE(caso.cumple(leer(*p, request, kCamposQuery))) << caso.descripcion;
    }
}

TEST_F(PaginaTest, QueryAndBodyFieldsAreSeparate) {
    const TWebRequest request({{"QUERY_STRING", "codigo=1"}}, "codigo=2");
    auto p = pagina();
    EXPECT_EQ(leer(*p, request, kCamposQuery).codigo, 1);
    auto q = pagina();
    EXPECT_EQ(leer(*q, request, kCamposCuerpo).codigo, 2);
    // Method 0 names neither source, so codigo stays 0 although both the query and the body carry
    // it.
    auto r = pagina();
    EXPECT_EQ(leer(*r, request, 0).codigo, 0);
}

TEST_F(PaginaTest, ReadsTheDeviceCookieTrimmed) {
    const TWebRequest request({{"HTTP_COOKIE", "ConnStr=x; DISPOSITIVO= PDA1 ,dispositivo=PDA2"}},
                              "");
    auto p = pagina();
    leer(*p, request, kCamposQuery);
    // A comma ends a cookie just as a semicolon does: the value is cut at " PDA1 " and then
    // trimmed. The later cookie, whose name differs in case, does not replace it.
    EXPECT_EQ(p->dispositivo(), "PDA1");
    EXPECT_EQ(p->connStr(), "x");
}

TEST_F(PaginaTest, SiteSettings) {
    // The text is a std::string because the UTF-16 cases hold NUL bytes, at which a plain C string
    // would end; they are built with their explicit length of 36 bytes.
    struct Caso {
        std::string cfg;
        std::function<bool(const TPagina&)> cumple;
        const char* descripcion;
    };
    // Blanks are treated per key: DBACCESOADATOS and DIRTEMP are trimmed, while DBALIASDEPOSITO
    // keeps them. Literals are split after a byte order mark because the D that follows is a
    // hexadecimal digit and would be swallowed by the escape.
    const Caso casos[] = {
        {"DIRWS=c:\\ws", [](const TPagina& p) { return p.dirWs() == "c:\\ws\\"; }, "adds \\"},
        {"DIRWS=c:\\ws\\", [](const TPagina& p) { return p.dirWs() == "c:\\ws\\"; }, "keeps \\"},
        {"DIRWS=", [](const TPagina& p) { return p.dirWs() == "\\"; }, "empty"},
        {"X=1", [](const TPagina& p) { return p.dirWs() == "\\"; }, "absent"},
        {"DBACCESOADATOS=ado", [](const TPagina& p) { return p.accesoADatos() == "ado"; }, "small"},
        {"DBACCESOADATOS=  ADO  ", [](const TPagina& p) { return p.accesoADatos() == "ADO"; },
         "trimmed"},
        {"dbaliasdeposito= DEPO \r\nDBALIASDEPOSITO=OTRO\r\n",
         [](const TPagina& p) { return p.dbAlias() == " DEPO "; }, "any case, first wins, blanks"},
        {"DBALIAS=CONF=1", [](const TPagina& p) { return p.dbAliasConfig() == "CONF=1"; },
         "value after the first ="},
        {"CARGARPACKING=si", [](const TPagina& p) { return p.cargarPacking(); }, "si"},
        {"CARGARPACKING=N", [](const TPagina& p) { return !p.cargarPacking(); }, "N"},
        {"DIRTEMP= /var/tmp/x ",
         [](const TPagina& p) { return p.dirTemp() == fs::path("/var/tmp/x"); }, "DIRTEMP"},
        {"X=1",
         [](const TPagina& p) {
             return p.esperaBloqueo() == 10 && p.esperaConexion() == 10 &&
                    p.esperaSentencia() == 30;
         },
         "waits by default"},
        {"ESPERABLOQUEO= 3 \r\nESPERACONEXION=600\r\nESPERASENTENCIA=3600",
         [](const TPagina& p) {
             // 600 and 3600 are the highest values accepted; one more of either falls back to the
             // default.
             return p.esperaBloqueo() == 3 && p.esperaConexion() == 600 &&
                    p.esperaSentencia() == 3600;
         },
         "waits in range"},
        {"ESPERABLOQUEO=0\r\nESPERACONEXION=601\r\nESPERASENTENCIA=2.5",
         [](const TPagina& p) {
             // A rejected wait takes its default, not the nearest limit: 601 gives 10, not 600.
             // Zero and fractions are rejected the same way.
             return p.esperaBloqueo() == 10 && p.esperaConexion() == 10 &&
                    p.esperaSentencia() == 30;
         },
         "waits out of range"},
        {"ESPERASENTENCIA=3601", [](const TPagina& p) { return p.esperaSentencia() == 30; },
         "statement wait above its maximum"},
        {"\xEF\xBB\xBF"
         "DBALIAS=Caf\xC3\xA9",
         [](const TPagina& p) { return p.dbAliasConfig() == "Café"; }, "UTF-8 with mark"},
        {"DBALIAS=Caf\xE9", [](const TPagina& p) { return p.dbAliasConfig() == "Café"; },
         "Windows-1252"},
        {std::string("\xFF\xFE"
                     "D\0B\0A\0L\0I\0A\0S\0=\0C\0a\0f\0\xE9\0=\0\x3D\xD8\x00\xDE\r\0\n\0",
                     36),
         [](const TPagina& p) { return p.dbAliasConfig() == "Café=😀"; }, "UTF-16 LE with mark"},
        {std::string("\xFE\xFF"
                     "\0D\0B\0A\0L\0I\0A\0S\0=\0C\0a\0f\0\xE9\0=\xD8\x3D\xDE\x00\0\r\0\n",
                     36),
         [](const TPagina& p) { return p.dbAliasConfig() == "Café=😀"; }, "UTF-16 BE with mark"},
    };
    for (const auto& caso : casos) {
        siteCfg(caso.cfg);
        auto p = pagina();
        // The code stays 0 in the fallback cases too: a missing key or a wait out of range is not
        // a loading error.
        EXPECT_EQ(p->errorActual.codigo, 0) << caso.descripcion;
        EXPECT_TRUE(caso.cumple(*p)) << caso.descripcion;
    }
}

// A site.cfg missing, or one that opens but cannot be read (a folder in its place), is the
// same: logged, error 405, every key absent, and the reason at hand naming the file.
TEST_F(PaginaTest, UnreadableSiteCfgIsLoggedAndSetsError405) {
    // The order matters: the first case needs nothing at that path, and the second leaves a folder
    // there. Each name doubles as the exact reason expected at the end of the exception's message.
    const std::pair<const char*, std::function<void()>> casos[] = {
        {"no existe", [] {}},
        {"es una carpeta, no un archivo", [this] { fs::create_directory(carpeta_ / "site.cfg"); }},
    };
    for (const auto& [motivo, preparar] : casos) {
        SCOPED_TRACE(motivo);
        preparar();
        // Declared outside because ASSERT_NO_THROW runs its statement in a block of its own. The
        // constructor has to record the failure without throwing; the exception comes later, when
        // a connection is requested.
        std::unique_ptr<TPagina> p;
        ASSERT_NO_THROW(p = pagina());
        EXPECT_EQ(p->errorActual.codigo, 405);
        // ASSERT stops the test here if the log is empty, before its first line is indexed below.
        ASSERT_EQ(p->registro.lineasLog().size(), 1u);
        EXPECT_NE(
            p->registro.lineasLog()[0].find(" - NO SE PUDO CARGAR EL ARCHIVO DE CONFIGURACION"),
            std::string::npos);
        EXPECT_EQ(p->dbAlias(), "");
        try {
            p->inicializar(TWebRequest({}, ""), kCamposCuerpo, true);
            ADD_FAILURE() << "connected without settings";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "No se pudo leer el archivo de configuración " +
                                                 (carpeta_ / "site.cfg").string() + ": " + motivo);
        }
    }
}

// Without DIRTEMP the files go to a folder of the programs' user under TMPDIR, made closed to
// everyone else; what another user planted under that name is not used, and nothing is written.
TEST_F(PaginaTest, WithoutDirTempAPrivateFolderOfTheUserIsUsed) {
    const char* antes = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves just to tell an unset variable from a set one.
    const std::string tmpdirAntes = antes ? antes : "";
    setenv("TMPDIR", carpeta_.c_str(), 1);
    const fs::path privada = carpeta_ / ("deposito-" + std::to_string(::geteuid()));
    siteCfg("X=1\n");

    // Making and dropping a page creates the private folder and writes the log into it. The next
    // page then has to accept the folder it finds already there.
    pagina().reset();
    EXPECT_EQ(pagina()->dirTemp(), privada);
    // symlink_status looks at the entry itself, so a link to a closed folder would not pass for
    // one.
    EXPECT_EQ(fs::symlink_status(privada).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(privada / "log.txt"));

    const fs::path ajena = carpeta_ / "ajena";
    fs::create_directory(ajena);
    const std::pair<const char*, std::function<void()>> plantadas[] = {
        {"a link", [&] { fs::create_directory_symlink(ajena, privada); }},
        {"a folder others may enter",
         [&] {
             fs::create_directory(privada);
             fs::permissions(privada, fs::perms::all);
         }},
        {"another user's folder",
         [&] {
             fs::create_directory(privada);
             // Giving a folder away normally takes root privileges. If it fails, ASSERT leaves
             // just this lambda. The mode set next is the correct one, so the owner is the sole
             // reason to reject the folder.
             ASSERT_EQ(::chown(privada.c_str(), 65534, 65534), 0);
             fs::permissions(privada, fs::perms::owner_all);
         }},
    };
    for (const auto& [nombre, plantar] : plantadas) {
        SCOPED_TRACE(nombre);
        // remove_all deletes a link without following it, so the folder ajena outlives the link
        // case.
        fs::remove_all(privada);
        plantar();
        auto p = pagina();
        EXPECT_TRUE(p->dirTemp().empty());
        EXPECT_THROW(p->guardarCopia("json.txt", "x"), std::runtime_error);
        // The page must go before the disk is checked, because its destruction is when a log would
        // be written, through the link into ajena or into the planted folder.
        p.reset();
        EXPECT_TRUE(fs::is_empty(ajena));
        EXPECT_FALSE(fs::exists(privada / "log.txt"));
        EXPECT_FALSE(fs::exists(carpeta_ / "json.txt"));
    }
    // A variable that was unset is removed again, since an empty TMPDIR is not the same as none.
    if (antes) {
        setenv("TMPDIR", tmpdirAntes.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST_F(PaginaTest, LoadedSiteCfgIsLoggedToDirTemp) {
    // The folder lies inside carpeta_, so TearDown removes it along with the log.
    const fs::path temp = carpeta_ / "tmp";
    fs::create_directory(temp);
    siteCfg("DIRTEMP=" + temp.string() + "\n");
    auto p = pagina();
    EXPECT_EQ(p->errorActual.codigo, 0);
    p.reset();  // the request ends: its log is written
    std::ifstream log(temp / "log.txt", std::ios::binary);
    std::string contenido((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(contenido.find(" - ARCHIVO DE CONFIGURACION CARGADO CORRECTO\r\n"),
              std::string::npos);
}

}  // namespace
