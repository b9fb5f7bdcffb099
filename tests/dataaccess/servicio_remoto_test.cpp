// The remote data service kind against a fake service on 127.0.0.1: request documents, the
// encoding of statements, connect answers, query answers read through TVelQuery, statements,
// failed exchanges, TLS, cookies, headers and the proxy settings.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>

#include "dataaccess/DBRequest.h"
#include "dataaccess/DBobj.h"
#include "dataaccess/Funciones_Xml.h"
#include "dataaccess/HttpsClient.h"
#include "dataaccess/VelQuery.h"
#include "support/cgi.h"
#include "support/odbc_test_env.h"
#include "support/servicio_falso.h"

namespace fs = std::filesystem;

namespace {

// The shortest answer that these tests use to accept a connection. Its length, 39 bytes, also
// serves as the exact limit in the test of the answer bound.
const char* const kAceptado = "<Respuesta><Error>0</Error></Respuesta>";

// What a service reads from the Query element: form decoding, then the character references.
std::string sentenciaLeida(const std::string& codificada) {
    // The two layers come off in the reverse order of their making: `%26%23241%3B` becomes
    // `&#241;` here, and the XML parser below turns that into ñ.
    std::string bytes;
    for (size_t i = 0; i < codificada.size(); ++i) {
        if (codificada[i] == '+') {
            bytes += ' ';
        } else if (codificada[i] == '%' && i + 2 < codificada.size()) {
            // The cast keeps values above 0x7F as raw bytes, so `%C3%B1` gives the two UTF-8 bytes
            // of ñ. Together with the loop's own step, `i += 2` passes over both digits.
            bytes += static_cast<char>(std::stoi(codificada.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += codificada[i];
        }
    }
    // The parser would by default turn CR LF into LF. With that switched off, the result can be
    // compared with the statement's text, whose lines end in CR LF. The q element only gives the
    // text a root to be parsed under.
    pugi::xml_document documento;
    const std::string xml = "<q>" + bytes + "</q>";
    EXPECT_TRUE(
        documento.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_eol));
    return documento.child("q").text().get();
}

// The text of element `nombre` of a request document as the service parses it.
std::string elementoPedido(const std::string& documento, const std::string& nombre) {
    // Line breaks are kept as sent here too. A missing element reads as an empty string, so an
    // empty result does not prove that the element was there.
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_buffer(documento.data(), documento.size(),
                                pugi::parse_default & ~pugi::parse_eol));
    return xml.child("xml").child(nombre.c_str()).text().get();
}

std::string leer(const fs::path& archivo) {
    // Binary mode keeps the line breaks as stored, because callers compare the whole content. A
    // file that cannot be opened reads as an empty string.
    std::ifstream entrada(archivo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
}

// Keeps the tests independent of the user's environment and of each other: every test gets its own
// settings folder and starts with the three service variables unset.
class ServicioRemoto : public ::testing::Test {
  protected:
    void SetUp() override {
        entornoOdbcPrueba();  // before anything reaches ODBC in this process
        carpeta = carpetaTemporalNueva("servicio-remoto");
        // The proxy settings of a user of our own; no settings of the machine apply.
        setenv("XDG_CONFIG_HOME", (carpeta / "config").c_str(), 1);
        // An inherited value would change results: an extra authorities file could make a refused
        // certificate pass, and a small maximum could fail ordinary answers.
        unsetenv("DEPOSITO_SERVICIO_CA");
        unsetenv("DEPOSITO_SERVICIO_DATOS");
        unsetenv("DEPOSITO_SERVICIO_MAXIMO");
    }

    void TearDown() override {
        // The TLS tests leave this variable set, pointing at a file of a service that is gone. The
        // tests that set the other two variables unset them themselves.
        unsetenv("DEPOSITO_SERVICIO_CA");
        // With the error code passed in, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ignorado;
        fs::remove_all(carpeta, ignorado);
    }

    // Connects `conexion` to the service at `host`.
    static bool conectar(DBConn& conexion, const std::string& host,
                         const std::string& alias = "ALMACEN", const std::string& usuario = "u",
                         const std::string& password = "p") {
        // The address is not among the connection parameters, so it must be set on the connection
        // before `Connect`. The result is false when the service refuses; an exchange without a
        // readable answer throws XmlError instead.
        conexion.Host = host;
        TDBParameters parametros;
        parametros.Alias = alias;
        parametros.Username = usuario;
        parametros.Password = password;
        // This kind sends the connection to the HTTP service instead of an ODBC source.
        parametros.Tipo = BdWebData;
        return conexion.Connect(parametros, "");
    }

    // Root of what a test writes; the proxy settings end up under its `config` folder.
    fs::path carpeta;
};

// A service that accepted the connection `conexion`.
class ServicioConectado : public ServicioRemoto {
  protected:
    void SetUp() override {
        // The base part comes first because connecting reads the settings that it redirects.
        ServicioRemoto::SetUp();
        // The connect request stays recorded as number 0. Tests on this fixture therefore find
        // their own first request at index 1, and a total of 2 after one query.
        servicio.responder(kAceptado);
        ASSERT_TRUE(conectar(conexion, servicio.url()));
    }

    TServicioFalso servicio;
    // Members are built before SetUp runs, so before the environment is prepared. That works
    // because the constructor reads no proxy settings and `conectar` replaces the Host it took
    // from the environment.
    DBConn conexion;
};

// --- Request documents -------------------------------------------------------------------------

TEST_F(ServicioRemoto, ConnectPostsTheRequestDocument) {
    TServicioFalso servicio;
    servicio.responder(kAceptado);
    DBConn conexion;
    ASSERT_TRUE(conectar(conexion, servicio.url()));

    // Connecting costs exactly one exchange.
    ASSERT_EQ(1u, servicio.peticiones().size());
    const TPeticionFalsa pedido = servicio.peticiones()[0];
    EXPECT_EQ("POST", pedido.metodo);
    EXPECT_EQ("/datos", pedido.destino);
    EXPECT_EQ("text/xml;charset=ISO-8859-1", pedido.cabecera("Content-Type"));
    EXPECT_EQ("Keep-Alive", pedido.cabecera("Connection"));
    // A client without an action or authorization of its own sends no value for either header; the
    // credentials travel inside the document.
    EXPECT_EQ("", pedido.cabecera("SOAPAction"));
    EXPECT_EQ("", pedido.cabecera("Authorization"));
    // The whole body is compared, which fixes the order of the elements, the CR LF after each one
    // and the presence of an empty Query even when there is no statement.
    EXPECT_EQ(
        "<xml>\r\n<Alias>ALMACEN</Alias>\r\n<Username>u</Username>\r\n<Password>p</Password>\r\n"
        "<Action>CONNECT</Action>\r\n<Query></Query>\r\n</xml>\r\n",
        pedido.cuerpo);
    EXPECT_FALSE(conexion.IsConnected());  // nothing stays open with this kind
}

TEST_F(ServicioRemoto, CredentialsAreEscapedAndReadBackUnchanged) {
    TServicioFalso servicio;
    servicio.responder(kAceptado);
    const std::string alias = "alm<1>&\"dos\" 'tres'";
    const std::string usuario = "José Muñoz";
    // The password tries to close its own element and add a second action. Its `&amp;` must come
    // back as those five characters and not as a single ampersand, and the tab, the euro sign and
    // the final blank must survive too.
    const std::string password = "</Password><Action>EXECSQL</Action>&amp;\t€ ";
    DBConn conexion;
    ASSERT_TRUE(conectar(conexion, servicio.url(), alias, usuario, password));

    const std::string cuerpo = servicio.peticiones().at(0).cuerpo;
    // The loop variable is unsigned because a plain char may be signed: a byte such as 0xC3 would
    // then be negative and pass the test below 0x80.
    for (unsigned char c : cuerpo) {
        EXPECT_LT(c, 0x80) << "the document is plain ASCII";
    }
    EXPECT_EQ(alias, elementoPedido(cuerpo, "Alias"));
    EXPECT_EQ(usuario, elementoPedido(cuerpo, "Username"));
    EXPECT_EQ(password, elementoPedido(cuerpo, "Password"));
    // The action is still the connection's own, so the markup in the password stayed text.
    EXPECT_EQ("CONNECT", elementoPedido(cuerpo, "Action"));
}

TEST(CodificarSentencia, ByCharacter) {
    // Two steps are at work. The dollar sign and most characters from 160 to 255 first become
    // numeric references, then everything is form encoded: `$` gives `&#036;` and then
    // `%26%23036%3B`. Other characters that Windows-1252 has go as their UTF-8 bytes, so € is
    // `%E2%82%AC`; those it lacks become a question mark, `%3F`. An ampersand typed in the
    // statement gets no reference, just `%26`.
    const std::pair<std::string, std::string> casos[] = {
        {"SELECT precio$ FROM t", "SELECT+precio%26%23036%3B+FROM+t"},
        {"ñ", "%26%23241%3B"},
        {"select a\r\nfrom b\r\n", "select+a%0D%0Afrom+b%0D%0A"},
        {"\xC2\xA0", "%26%23160%3B"},  // no-break space
        {"\xC3\xBF", "%26%23255%3B"},  // ÿ, the last of the range
        {"\xC2\xAD", "%C2%AD"},        // the soft hyphen stays a character
        {"\xC2\x9F", "%3F"},           // below the range, and not in Windows-1252
        {"\xC2\x81", "%C2%81"},        // byte 0x81 of Windows-1252, undefined there
        {"€", "%E2%82%AC"},
        {"日", "%3F"},  // not in Windows-1252
        {"ā", "%3F"},
        {"\xC5\x93", "%C5%93"},  // œ, in Windows-1252
        {"!'()*-._@~", "!'()*-._@%7E"},
        {"a='b' and c<>1 & d%", "a%3D'b'+and+c%3C%3E1+%26+d%25"},
        {"\t\"#/:;?[]{}\\", "%09%22%23%2F%3A%3B%3F%5B%5D%7B%7D%5C"},
        {"\xF1", "%3F"},  // a Latin-1 byte, not UTF-8
        {"", ""},
    };
    for (const auto& [sentencia, codificada] : casos) {
        EXPECT_EQ(codificada, TDBRequest::CodificarSentencia(sentencia)) << sentencia;
    }
}

TEST_F(ServicioConectado, QueriesGoEncodedAndTheServiceReadsThemBack) {
    TVelQuery q(conexion, true);
    q.SQL.Add("SELECT nombre, precio$ FROM articulos");
    q.SQL.Add("WHERE nombre = 'Ñandú  pequeño' AND id = :id");
    // The value replaces `:id` before the text is sent, without quotes: the service receives `id =
    // 42`.
    q.ParamByName("id", "42");
    q.SetActive(true);

    // One request for the connection and one for opening the query.
    ASSERT_EQ(2u, servicio.peticiones().size());
    const std::string cuerpo = servicio.peticiones()[1].cuerpo;
    EXPECT_EQ("ACTIVE", elementoPedido(cuerpo, "Action"));
    const std::string query = elementoPedido(cuerpo, "Query");
    EXPECT_EQ(
        "SELECT+nombre%2C+precio%26%23036%3B+FROM+articulos%0D%0AWHERE+nombre+%3D+"
        "'%26%23209%3Band%26%23250%3B++peque%26%23241%3Bo'+AND+id+%3D+42%0D%0A",
        query);
    // The decoded request contains 42, so this equality also shows that opening wrote the value
    // into the statement's own lines and `:id` is no longer there.
    EXPECT_EQ(q.SQL.Text(), sentenciaLeida(query));
    EXPECT_EQ("ALMACEN", elementoPedido(cuerpo, "Alias"));  // every request carries them
    EXPECT_EQ("p", elementoPedido(cuerpo, "Password"));

    // The same text open again sends nothing; another text goes with the next request.
    q.SetActive(true);
    EXPECT_EQ(2u, servicio.peticiones().size());
    // Index 1 is the second line of the statement; changing it is enough for the next opening to
    // count as a new query.
    q.SQL[1] = "WHERE id = 43";
    q.SetActive(true);
    ASSERT_EQ(3u, servicio.peticiones().size());
    EXPECT_EQ("SELECT nombre, precio$ FROM articulos\r\nWHERE id = 43\r\n",
              sentenciaLeida(elementoPedido(servicio.peticiones()[2].cuerpo, "Query")));
}

// --- Connect answers ---------------------------------------------------------------------------

TEST_F(ServicioRemoto, ConnectAnswers) {
    // `estado` is the HTTP status of the answer. `aceptado` is the expected result of connecting
    // and, at the same time, whether the error text stays empty.
    struct Caso {
        const char* nombre;
        int estado;
        const char* cuerpo;
        bool aceptado;
    };
    // An element named exactly Error decides wherever it stands:
    // `<error>0</error><Error>7</Error>` reads 7 and is refused. Without one, the last element
    // whose name differs in case or prefix decides: 4 followed by 0 reads 0 and is accepted. A
    // missing or empty element counts as 0, while text that is no number refuses. The error page
    // is refused although it has no Error element at all.
    const Caso casos[] = {
        {"Error 0", 200, "<R><Error>0</Error></R>", true},
        {"no Error", 200, "<R><Otro>5</Otro></R>", true},
        {"empty Error", 200, "<R><Error/></R>", true},
        {"with declaration", 200, "<?xml version=\"1.0\"?>\r\n<R><Error>0</Error></R>", true},
        {"blanks and breaks", 200, "<R><Error>\r\n 0 \r\n</Error></R>", true},
        {"Error 1", 200, "<R><Error>1</Error></R>", false},
        {"other case", 200, "<R><ERROR>3</ERROR></R>", false},
        {"namespace", 200, "<n:R xmlns:n=\"urn:x\"><n:Error>2</n:Error></n:R>", false},
        {"exact name first", 200, "<R><error>0</error><Error>7</Error></R>", false},
        {"last of the inexact ones", 200, "<R><error>4</error><ERROR>0</ERROR></R>", true},
        {"not a number", 200, "<R><Error>no</Error></R>", false},
        {"error page", 500, "<html><body>Internal error</body></html>", false},
    };
    TServicioFalso servicio;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The lambda refers to an element of `casos`. That stays valid because the array is
        // declared before the service and so outlives it.
        servicio.responder([&c](const TPeticionFalsa&) {
            return TRespuestaFalsa{c.estado, c.cuerpo, {}};
        });
        DBConn conexion;
        EXPECT_EQ(c.aceptado, conectar(conexion, servicio.url()));
        // A refusal must leave a message, and an accepted connection none.
        EXPECT_EQ(c.aceptado, conexion.ultimoError().empty()) << conexion.ultimoError();
        EXPECT_FALSE(conexion.IsConnected());
        // The kind remains set after a refusal as well.
        EXPECT_EQ(BdWebData, conexion.tipo);
    }
}

TEST_F(ServicioRemoto, FailedExchangesFailToParseExceptStatements) {
    // An address on this machine where no one answers, so the exchange fails before there is any
    // HTTP status.
    const std::string sinServicio =
        "http://127.0.0.1:" + std::to_string(puertoSinServicio()) + "/datos";
    // This service does answer, and with success; the text just cannot be parsed as XML.
    TServicioFalso noXml;
    noXml.responder("Servicio en mantenimiento");
    const std::pair<const char*, std::string> casos[] = {
        {"nothing listening", sinServicio},
        {"no address", ""},
        {"answer not XML", noXml.url()},
    };
    for (const auto& [nombre, host] : casos) {
        SCOPED_TRACE(nombre);
        DBConn conexion;
        // These cases throw, unlike a refusal, which returns false: there was no document to read
        // a refusal from.
        EXPECT_THROW(conectar(conexion, host), XmlError);

        // The query goes over a connection that never got accepted. That is possible because no
        // session is kept and each request brings its own credentials.
        TVelQuery q(conexion, true);
        q.SQL.Add("select 1");
        try {
            q.SetActive(true);
            ADD_FAILURE() << "opening did not fail";
        } catch (const DBError& e) {  // XmlError is a DBError, for the callers' traps
            // 08S01 is the standard SQLSTATE for a failed communication link.
            EXPECT_EQ("08S01", e.sqlState());
        }
        // After the failed opening the object reads as closed and empty, so a loop over its rows
        // ends at once.
        EXPECT_FALSE(q.Active());
        EXPECT_TRUE(q.Eof());
        EXPECT_EQ(0, q.RecordCount());
        // The service that answers plain text is left out because ExecSQL does not parse: it would
        // return that text, not an empty string.
        if (host != noXml.url()) {
            EXPECT_EQ("", q.ExecSQL());  // nothing signals the failure of a statement
        }
    }
}

TEST_F(ServicioRemoto, ThePasswordStaysOutOfErrorMessages) {
    const std::string password = "clave-muy-secreta";
    TServicioFalso servicio;
    // A service that echoes the request, first as broken XML, then refusing it.
    servicio.responder([](const TPeticionFalsa& p) {
        // The body sent back contains the password, and the extra `<` makes it malformed, so the
        // parser fails on a text that holds the secret.
        return TRespuestaFalsa{200, p.cuerpo + "<", {}};
    });
    DBConn conexion;
    try {
        conectar(conexion, servicio.url(), "A", "u", password);
        ADD_FAILURE() << "no parse error";
    } catch (const XmlError& e) {
        // The error may describe the failure but must not quote that text.
        EXPECT_EQ(std::string::npos, std::string(e.what()).find(password)) << e.what();
    }
    servicio.responder([](const TPeticionFalsa& p) {
        // CDATA keeps the echoed tags as plain text. The document stays well formed, its Error is
        // read as 1, and the password sits right beside the refusal that ends up in the error
        // message.
        return TRespuestaFalsa{
            200, "<R><Error>1</Error><Eco><![CDATA[" + p.cuerpo + "]]></Eco></R>", {}};
    });
    EXPECT_FALSE(conectar(conexion, servicio.url(), "A", "u", password));
    EXPECT_EQ(std::string::npos, conexion.ultimoError().find(password));
}

// --- Query answers -----------------------------------------------------------------------------

const char* const kRespuestaActive = R"(<Respuesta>
  <Fields>
    <F1><FieldName>nombre</FieldName><FieldType>ftString</FieldType><FieldSize>10</FieldSize></F1>
    <F2><FieldName>cantidad</FieldName><FieldType>ftInteger</FieldType><FieldSize>0</FieldSize></F2>
    <F3><FieldName>precio</FieldName><FieldType>ftFloat</FieldType></F3>
    <F4><FieldName>importe</FieldName><FieldType>ftCurrency</FieldType></F4>
    <F5><FieldName>alta</FieldName><FieldType>ftDate</FieldType></F5>
    <F6><FieldName>cambio</FieldName><FieldType>ftDateTime</FieldType></F6>
    <F7><FieldName>orden</FieldName><FieldType>ftSmallint</FieldType></F7>
  </Fields>
  <Data>
    <Row>
      <V><FieldName>nombre</FieldName><FieldValue>  Caja ñ  </FieldValue></V>
      <V><FieldName>cantidad</FieldName><FieldValue>12</FieldValue></V>
      <V><FieldName>precio</FieldName><FieldValue>2.5</FieldValue></V>
      <V><FieldName>importe</FieldName><FieldValue>10.123456</FieldValue></V>
      <V><FieldName>alta</FieldName><FieldValue>20201225</FieldValue></V>
      <V><FieldName>cambio</FieldName><FieldValue>20201225</FieldValue></V>
      <V><FieldName>orden</FieldName><FieldValue>-3</FieldValue></V>
    </Row>
    <Row>
      <V><FieldName>nombre</FieldName><FieldValue>O'Brien &amp; Cía</FieldValue></V>
      <V><FieldName>precio</FieldName><FieldValue>-0.1</FieldValue></V>
      <V><FieldName>alta</FieldName><FieldValue>2020-12-25</FieldValue></V>
      <V><FieldName>desconocida</FieldName><FieldValue>x</FieldValue></V>
    </Row>
    <Row>
      <V><FieldName>NOMBRE</FieldName><FieldValue></FieldValue></V>
      <V><FieldName>cantidad</FieldName><FieldValue>no</FieldValue></V>
      <V><FieldName>precio</FieldName><FieldValue>1e3</FieldValue></V>
    </Row>
  </Data>
</Respuesta>)";

// The same answer as another toolkit writes it: other cases of letters, a namespace prefix on
// every element.
std::string conOtrosNombres(std::string texto) {
    // The fragments start after the angle bracket, so a single pair changes both tags: `<Fields>`
    // becomes `<d:FIELDS>` and `</Fields>` becomes `</d:FIELDS>`. The elements around one field,
    // row or value, such as F1, Row and V, keep their names.
    const std::pair<std::string, std::string> cambios[] = {
        {"<Respuesta>", "<d:Respuesta xmlns:d=\"urn:datos\">"},
        {"</Respuesta>", "</d:Respuesta>"},
        {"Fields>", "d:FIELDS>"},
        {"Data>", "d:data>"},
        {"FieldName>", "d:fieldname>"},
        {"FieldType>", "d:FieldTYPE>"},
        {"FieldSize>", "d:fieldsize>"},
        {"FieldValue>", "d:FIELDVALUE>"},
    };
    for (const auto& [antes, despues] : cambios) {
        // The search resumes behind the inserted text. A replacement that contained the searched
        // fragment would otherwise be found again without end.
        for (size_t i = texto.find(antes); i != std::string::npos;
             i = texto.find(antes, i + despues.size())) {
            texto.replace(i, antes.size(), despues);
        }
    }
    return texto;
}

TEST_F(ServicioConectado, QueryAnswerIsReadThroughTheStatementObject) {
    // The encoding declared: the ñ and í come as single Latin-1 bytes.
    std::string latin1 =
        std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n") + kRespuestaActive;
    // Each letter occurs once in the answer, so replacing the first match is enough. A second one
    // would stay as two UTF-8 bytes and be read as two Latin-1 characters.
    for (const auto& [utf8, byte] : {std::pair<std::string, char>{"ñ", '\xF1'}, {"í", '\xED'}}) {
        latin1.replace(latin1.find(utf8), utf8.size(), 1, byte);
    }
    const std::string otrosNombres =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + conOtrosNombres(kRespuestaActive);
    // Both spellings of the answer go through the same checks; only the dates may differ.
    for (const std::string& respuesta : {latin1, otrosNombres}) {
        SCOPED_TRACE(respuesta.substr(0, 60));
        // A date value is read by its exact name only: under another name it is no date.
        const bool fechasLeidas = respuesta == latin1;
        servicio.responder(respuesta);
        TVelQuery q(conexion, true);
        q.SQL.Add("select * from articulos");
        q.SetActive(true);

        ASSERT_TRUE(q.Active());
        EXPECT_EQ(3, q.RecordCount());
        ASSERT_EQ(7, q.FieldCount());
        std::vector<std::string> nombres;
        q.GetFieldNames(nombres);
        EXPECT_EQ((std::vector<std::string>{"nombre", "cantidad", "precio", "importe", "alta",
                                            "cambio", "orden"}),
                  nombres);

        ASSERT_FALSE(q.Eof());
        // The field is also found by a name in another case.
        EXPECT_EQ("Caja ñ", q.FieldByName("NOMBRE").AsString());  // trimmed
        EXPECT_EQ(12, q.FieldByName("Cantidad").AsInteger());
        EXPECT_EQ("12", q.Fields(1).AsString());
        EXPECT_EQ(2.5, q.FieldByName("precio").AsFloat());
        EXPECT_EQ(2, q.FieldByName("precio").AsInteger());
        // The answer carries 10.123456, which is rounded to 10.1235.
        EXPECT_EQ(10.1235, q.FieldByName("importe").AsFloat());  // currency: 4 decimals
        if (fechasLeidas) {
            EXPECT_EQ("2020-12-25", q.FieldByName("alta").AsString());
            // Days are counted from 1899-12-30, so that date is day 0 and 2020-12-25 is day 44190.
            EXPECT_EQ(44190.0, q.FieldByName("alta").AsFloat());  // its day number
            EXPECT_EQ(44190, q.FieldByName("alta").AsInteger());
            EXPECT_EQ("2020-12-25 00:00:00", q.FieldByName("cambio").AsString());
        } else {
            // A date that was not read becomes day 0 and not a null.
            EXPECT_EQ("1899-12-30", q.FieldByName("alta").AsString());
            EXPECT_EQ("1899-12-30 00:00:00", q.FieldByName("cambio").AsString());
        }
        EXPECT_EQ(-3, q.FieldByName("orden").AsInteger());
        // The second row has a value of this name, but Fields does not declare it, so no such
        // field exists.
        EXPECT_THROW(q.FieldByName("desconocida"), DBError);

        q.Next();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ("O'Brien & Cía", q.FieldByName("nombre").AsString());
        EXPECT_TRUE(q.FieldByName("cantidad").IsNull());  // no value in this row
        EXPECT_EQ(0, q.FieldByName("cantidad").AsInteger());
        EXPECT_EQ("", q.FieldByName("cantidad").AsString());
        EXPECT_EQ(-0.1, q.FieldByName("precio").AsFloat());
        // Contrast with `cambio` below: a value that is present but unreadable gives day 0, while
        // a value missing from the row gives null.
        EXPECT_EQ("1899-12-30", q.FieldByName("alta").AsString());  // hyphens: no valid date
        EXPECT_EQ(0.0, q.FieldByName("alta").AsFloat());
        EXPECT_TRUE(q.FieldByName("cambio").IsNull());

        q.Next();
        ASSERT_FALSE(q.Eof());
        // An empty text is a value, not a null. It arrived under the name NOMBRE and still found
        // its field.
        EXPECT_FALSE(q.FieldByName("nombre").IsNull());
        EXPECT_EQ("", q.FieldByName("nombre").AsString());
        EXPECT_TRUE(q.FieldByName("cantidad").IsNull());  // not a number
        EXPECT_EQ(1000.0, q.FieldByName("precio").AsFloat());

        // The end is reached only by stepping past the third row, not by standing on it.
        q.Next();
        EXPECT_TRUE(q.Eof());
        EXPECT_EQ(1000.0, q.FieldByName("precio").AsFloat());  // the last row's values stay

        q.SetActive(false);
        EXPECT_FALSE(q.Active());
        // Closing drops the rows, so the count falls from 3 to 0.
        EXPECT_EQ(0, q.RecordCount());
        EXPECT_TRUE(q.Eof());
    }
}

// An answer is read in its declared encoding when it declares UTF-8 or ISO-8859-1 or begins
// with a byte-order mark, and otherwise in Windows-1252, the service's ANSI code page.
TEST_F(ServicioConectado, AnswersAreReadInWindows1252UnlessTheySayOtherwise) {
    // Builds a one-row answer around the raw bytes of `valor`; only the prologue tells the reader
    // which encoding they are in.
    const auto respuesta = [](const std::string& prologo, const std::string& valor) {
        return prologo +
               "<R><Fields><F><FieldName>n</FieldName><FieldType>ftString</FieldType>"
               "<FieldSize>20</FieldSize></F></Fields>"
               "<Data><D><V><FieldName>n</FieldName><FieldValue>" +
               valor + "</FieldValue></V></D></Data></R>";
    };
    const std::string declaracion = "<?xml version=\"1.0\" encoding=\"";
    // The literals are split after `\xF1` because a hexadecimal escape takes in every hex digit
    // that follows, and the next letter is an a. Byte 0xF1 is ñ in both single-byte encodings, but
    // 0x80 is € only in Windows-1252, which is why the ISO-8859-1 case has no euro sign.
    const std::pair<std::string, std::string> casos[] = {
        {respuesta("",
                   "Pe\xF1"
                   "a \x80"),
         "Peña €"},
        {respuesta("<?xml version=\"1.0\"?>",
                   "Pe\xF1"
                   "a"),
         "Peña"},
        {respuesta(declaracion + "windows-1252\"?>",
                   "Pe\xF1"
                   "a \x80"),
         "Peña €"},
        {respuesta(declaracion + "ISO-8859-1\"?>",
                   "Pe\xF1"
                   "a"),
         "Peña"},
        {respuesta(declaracion + "utf-8\"?>",
                   "Pe\xC3\xB1"
                   "a \xE2\x82\xAC"),
         "Peña €"},
        {respuesta("\xEF\xBB\xBF",
                   "Pe\xC3\xB1"
                   "a"),
         "Peña"},
    };
    for (const auto& [texto, leido] : casos) {
        SCOPED_TRACE(texto.substr(0, 50));
        servicio.responder(texto);
        // A new object for each answer: the statement text is the same every time, and an object
        // already open on it would send nothing.
        TVelQuery q(conexion, true);
        q.SQL.Add("select n from t");
        q.SetActive(true);
        EXPECT_EQ(leido, q.FieldByName("n").AsString());
    }
}

// A date value is read by its exact name only; other values also by their name in another case.
TEST_F(ServicioConectado, DateValuesAreReadByTheirExactNameOnly) {
    // Fields e and i both carry their value in a lower-case `fieldvalue`. The integer is still
    // read as 7, while the date falls back to day 0.
    servicio.responder(
        "<R><Fields><F><FieldName>d</FieldName><FieldType>ftDate</FieldType></F>"
        "<F><FieldName>e</FieldName><FieldType>ftDate</FieldType></F>"
        "<F><FieldName>i</FieldName><FieldType>ftInteger</FieldType></F></Fields>"
        "<Data><D><V><FieldName>d</FieldName><FieldValue>20201225</FieldValue></V>"
        "<V><FieldName>e</FieldName><fieldvalue>20201225</fieldvalue></V>"
        "<V><FieldName>i</FieldName><fieldvalue>7</fieldvalue></V></D></Data></R>");
    TVelQuery q(conexion, true);
    q.SQL.Add("select d, e, i from t");
    q.SetActive(true);
    EXPECT_EQ("2020-12-25", q.FieldByName("d").AsString());
    EXPECT_EQ("1899-12-30", q.FieldByName("e").AsString());
    EXPECT_EQ(7, q.FieldByName("i").AsInteger());
}

TEST_F(ServicioConectado, EmptyAndMalformedQueryAnswers) {
    // One object serves all the answers below. Each step changes the statement's text first, since
    // opening the same text again would not reach the service.
    TVelQuery q(conexion, true);
    q.SQL.Add("select max(id) as m from t");

    servicio.responder(
        "<R><Fields><F><FieldName>m</FieldName><FieldType>ftInteger</FieldType></F></Fields>"
        "<Data/></R>");
    q.SetActive(true);
    // No rows is still a successful opening: the query is active, and its field exists and reads
    // as 0.
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(0, q.RecordCount());
    EXPECT_EQ(0, q.FieldByName("m").AsInteger());
    // Going to the last row of an empty result must not leave the end.
    q.Last();
    EXPECT_TRUE(q.Eof());

    // A type of no known name keeps its values as text.
    servicio.responder(
        "<R><Fields><F><FieldName>b</FieldName><FieldType>ftBlob</FieldType></F></Fields>"
        "<Data><D><V><FieldName>b</FieldName><FieldValue>01AF</FieldValue></V></D>"
        "<D><V><FieldName>b</FieldName><FieldValue>02</FieldValue></V></D></Data></R>");
    q.SQL[0] = "select b from t";
    q.SetActive(true);
    EXPECT_EQ("01AF", q.Fields(0).AsString());
    q.Last();
    // `Last` stands on the last row, not behind it.
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ("02", q.Fields(0).AsString());

    servicio.responder("<R><Fields>");
    q.SQL[0] = "select c from t";
    // The failed opening also discards the two rows of the previous result, as the checks below
    // show.
    EXPECT_THROW(q.SetActive(true), XmlError);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(0, q.RecordCount());

    // An error page is not an empty result.
    servicio.responder([](const TPeticionFalsa&) {
        // The body alone would pass for a valid empty result; the status 500 is what makes the
        // opening fail.
        return TRespuestaFalsa{500, "<R><Fields/><Data/></R>", {}};
    });
    q.SQL[0] = "select d from t";
    EXPECT_THROW(q.SetActive(true), DBError);
    EXPECT_FALSE(q.Active());
}

TEST_F(ServicioConectado, StatementsReturnTheRawAnswer) {
    TVelQuery q(conexion, true);
    // Text that no XML parser would take, so getting it back unchanged shows that the answer of a
    // statement is not parsed.
    const std::string crudo = "Filas: 3\r\n<no es xml> & $";
    servicio.responder(crudo);
    q.SQL.Add("update t set a = :a");
    q.ParamByName("a", "1");  // not applied by ExecSQL
    EXPECT_EQ(crudo, q.ExecSQL());
    const std::string cuerpo = servicio.peticiones().back().cuerpo;
    EXPECT_EQ("EXECSQL", elementoPedido(cuerpo, "Action"));
    // `:a` went out as written, whereas opening a query puts the value in its place.
    EXPECT_EQ("update t set a = :a\r\n", sentenciaLeida(elementoPedido(cuerpo, "Query")));
}

// --- The HTTP exchange -------------------------------------------------------------------------

TEST_F(ServicioRemoto, CookiesGoBackToTheServiceForTheConnectionsLife) {
    TServicioFalso servicio;
    servicio.responder([](const TPeticionFalsa& p) {
        TRespuestaFalsa r{200, kAceptado, {}};
        // The service hands out its cookie only to requests that bring none, so each client
        // receives it once.
        if (p.cabecera("Cookie").empty()) {
            r.cabeceras.push_back("Set-Cookie: sesion=abc123; Path=/");
        }
        return r;
    });
    DBConn conexion;
    ASSERT_TRUE(conectar(conexion, servicio.url()));
    TVelQuery q(conexion, true);
    q.SQL.Add("delete from t");
    q.ExecSQL();
    // The same statement executed again is sent again, unlike a query opened twice with the same
    // text.
    q.ExecSQL();
    DBConn otra;
    ASSERT_TRUE(conectar(otra, servicio.url()));

    const std::vector<TPeticionFalsa> pedidos = servicio.peticiones();
    // In order: the connection, its two statements, and the connection of `otra`.
    ASSERT_EQ(4u, pedidos.size());
    EXPECT_EQ("", pedidos[0].cabecera("Cookie"));
    EXPECT_EQ("sesion=abc123", pedidos[1].cabecera("Cookie"));
    EXPECT_EQ("sesion=abc123", pedidos[2].cabecera("Cookie"));
    EXPECT_EQ("", pedidos[3].cabecera("Cookie"));  // each connection has its own store
}

TEST_F(ServicioRemoto, ClientHeadersAndStatus) {
    TServicioFalso servicio;
    servicio.responder([](const TPeticionFalsa&) { return TRespuestaFalsa{201, "hecho", {}}; });
    THttpsClient cliente;
    // The action is set without quotes, and the client adds them in the header.
    cliente.SoapAction = "urn:Procesar";
    cliente.Authorization = "Bearer abc";
    // The line break in the third entry would start a header of its own, X-Inyectada; the service
    // must not receive one.
    cliente.Headers = {"X-Uno: 1", "X-Dos: dos", "X-Mala: a\r\nX-Inyectada: b"};
    // The body is returned for a 201 as well, not only for a 200.
    EXPECT_EQ("hecho", cliente.Post(servicio.url("/soap"), "<cuerpo/>"));
    EXPECT_EQ(201, cliente.httpRes);

    const TPeticionFalsa pedido = servicio.peticiones().at(0);
    EXPECT_EQ("/soap", pedido.destino);
    EXPECT_EQ("\"urn:Procesar\"", pedido.cabecera("SOAPAction"));
    EXPECT_EQ("Bearer abc", pedido.cabecera("Authorization"));
    EXPECT_EQ("1", pedido.cabecera("X-Uno"));
    EXPECT_EQ("dos", pedido.cabecera("X-Dos"));
    EXPECT_EQ("", pedido.cabecera("X-Inyectada"));
    EXPECT_EQ("<cuerpo/>", pedido.cuerpo);

    // A failed exchange keeps the status of the last answer.
    EXPECT_EQ("", cliente.Post("http://127.0.0.1:" + std::to_string(puertoSinServicio()), "x"));
    EXPECT_EQ(201, cliente.httpRes);
    // An empty result alone does not tell a failed exchange from an empty answer, and `httpRes`
    // still shows the earlier 201. `estadoUltimo` is what drops to 0.
    EXPECT_EQ(0, cliente.estadoUltimo());
}

TEST_F(ServicioRemoto, TlsValidatesTheServersCertificate) {
    // The service makes its own certificate, which no authority of the system vouches for.
    TServicioFalso servicio(TModoServicio::Https);
    servicio.responder(kAceptado);
    {
        // Self-signed and not trusted: the exchange fails like any other.
        DBConn conexion;
        EXPECT_THROW(conectar(conexion, servicio.url()), XmlError);
        TVelQuery q(conexion, true);
        q.SQL.Add("delete from t");
        // As with any failed exchange, the statement reports nothing but an empty answer.
        EXPECT_EQ("", q.ExecSQL());
        // The refusal comes before the request is sent, so neither the statement nor the
        // credentials reached the service.
        EXPECT_TRUE(servicio.peticiones().empty());
    }
    {
        // Trusted through the setting of an extra authorities file: accepted.
        setenv("DEPOSITO_SERVICIO_CA", servicio.certificado().c_str(), 1);
        DBConn conexion;
        EXPECT_TRUE(conectar(conexion, servicio.url()));
        // The only request recorded is this one; the two attempts of the block above left none.
        EXPECT_EQ(1u, servicio.peticiones().size());
        EXPECT_EQ(servicio.certificado(), conexion.Request.Pag().ArchivoCA);
    }
}

// A setting of extra authorities that cannot be read (a folder) adds none: the exchange goes on
// with the system's, and nothing but a failed exchange ever comes out of it.
TEST_F(ServicioRemoto, AnUnreadableAuthoritiesFileAddsNone) {
    // The path exists but is a folder, so it cannot be read as a certificate file.
    setenv("DEPOSITO_SERVICIO_CA", carpeta.c_str(), 1);
    TServicioFalso servicio;
    servicio.responder(kAceptado);
    DBConn conexion;
    // The setting does no harm to a plain HTTP exchange.
    EXPECT_TRUE(conectar(conexion, servicio.url()));

    TServicioFalso seguro(TModoServicio::Https);
    seguro.responder(kAceptado);
    DBConn otra;
    // The self-signed certificate is still refused: an unreadable setting does not turn the check
    // off.
    EXPECT_THROW(conectar(otra, seguro.url()), XmlError);
}

// An answer longer than the bound fails the exchange; the bound is the setting
// DEPOSITO_SERVICIO_MAXIMO, and generous without it.
TEST_F(ServicioRemoto, AnAnswerOverTheBoundFailsTheExchange) {
    // Without the setting the bound must be at least 16 * 2^20 = 16777216 bytes.
    EXPECT_GE(THttpsClient().RespuestaMaxima, std::size_t{16} << 20);
    TServicioFalso servicio;
    const std::string aceptado = kAceptado;
    servicio.responder(aceptado);
    // The bound is inclusive: the answer of 39 bytes passes with a maximum of 39 and fails with
    // 38.
    const std::pair<std::string, bool> casos[] = {
        {std::to_string(aceptado.size()), true},
        {std::to_string(aceptado.size() - 1), false},
    };
    for (const auto& [maximo, aceptada] : casos) {
        SCOPED_TRACE(maximo);
        // The variable is set before the connection and the client of this round are made, and
        // both are new in each round so that they take the new value.
        setenv("DEPOSITO_SERVICIO_MAXIMO", maximo.c_str(), 1);
        DBConn conexion;
        if (aceptada) {
            EXPECT_TRUE(conectar(conexion, servicio.url()));
        } else {
            EXPECT_THROW(conectar(conexion, servicio.url()), XmlError);
        }
        THttpsClient cliente;
        // An answer over the bound gives an empty string, not its first part.
        EXPECT_EQ(aceptada ? aceptado : "", cliente.Post(servicio.url(), "x"));
    }
    unsetenv("DEPOSITO_SERVICIO_MAXIMO");
}

TEST_F(ServicioRemoto, TlsChecksTheHostName) {
    // A trusted certificate issued to another name.
    TServicioFalso servicio(TModoServicio::Https, "otro.example");
    servicio.responder(kAceptado);
    // The certificate is trusted here, so the name it was issued to is the only reason left to
    // refuse it.
    setenv("DEPOSITO_SERVICIO_CA", servicio.certificado().c_str(), 1);
    DBConn conexion;
    EXPECT_THROW(conectar(conexion, servicio.url()), XmlError);
    EXPECT_TRUE(servicio.peticiones().empty());
}

// --- Settings ----------------------------------------------------------------------------------

TEST_F(ServicioRemoto, ServiceAddressComesFromTheSetting) {
    // Each line makes a new connection object because Host takes the setting when the object is
    // built.
    EXPECT_EQ("", DBConn().Host);
    setenv("DEPOSITO_SERVICIO_DATOS", "https://datos.example/servicio", 1);
    EXPECT_EQ("https://datos.example/servicio", DBConn().Host);
    unsetenv("DEPOSITO_SERVICIO_DATOS");
}

TEST_F(ServicioRemoto, MissingProxySettingsAreCreatedEmpty) {
    // The settings live below XDG_CONFIG_HOME, which SetUp pointed into the test's own folder.
    const fs::path archivo = carpeta / "config" / "velmora" / "proxy.cfg";
    ASSERT_EQ(archivo, THttpsClient::archivoProxy());
    DBConn conexion;  // makes no client and reads no settings yet
    EXPECT_FALSE(fs::exists(archivo));

    // Building a client is what creates the file, with every key present and no proxy named.
    THttpsClient cliente;
    EXPECT_EQ("HOST=\nPORT=0\nAUTENTICATION=0\nUSER=\nPASS=\n", leer(archivo));
    EXPECT_EQ("", cliente.proxy().host);
    struct stat datos {};
    ASSERT_EQ(0, ::stat(archivo.c_str(), &datos));
    // The mask leaves the permission bits and drops the file type, which `st_mode` also holds.
    EXPECT_EQ(0600u, datos.st_mode & 0777u);  // it may hold the proxy's password

    // Only the missing keys are added; keys in any case, the first of a key counts.
    { std::ofstream(archivo, std::ios::trunc) << "host=\nPORT=8080\nPORT=1"; }
    THttpsClient otro;
    EXPECT_EQ("host=\nPORT=8080\nPORT=1\nAUTENTICATION=0\nUSER=\nPASS=\n", leer(archivo));
    // The lower-case `host` counted as the key HOST, so no second one was added, and its empty
    // value still means no proxy.
    EXPECT_EQ("", otro.proxy().host);
}

TEST_F(ServicioRemoto, ProxyOfTheSettingsFileCarriesTheExchanges) {
    // The fake service plays the proxy: over plain HTTP a proxy simply receives the request meant
    // for another server.
    TServicioFalso proxy;
    proxy.responder(kAceptado);
    const fs::path archivo = THttpsClient::archivoProxy();
    // No client has been built yet, so the folder of the settings does not exist either.
    fs::create_directories(archivo.parent_path());
    {
        std::ofstream(archivo) << "HOST=127.0.0.1\nPORT=" << proxy.puerto()
                               << "\nAUTENTICATION=1\nUSER=ana\nPASS=s3creto\n";
    }
    DBConn conexion;
    // Names under .invalid are reserved and never resolve, so an accepted connection can only have
    // gone through the proxy.
    ASSERT_TRUE(conectar(conexion, "http://datos.invalid/servicio"));
    const TPeticionFalsa pedido = proxy.peticiones().at(0);
    // A proxy is given the full address in the request line, where a server gets just the path.
    EXPECT_EQ("http://datos.invalid/servicio", pedido.destino);
    // The Basic scheme sends the user, a colon and the password in base64, here taken from USER
    // and PASS of the file.
    EXPECT_EQ("Basic YW5hOnMzY3JldG8=", pedido.cabecera("Proxy-Authorization"));

    // A proxy given to the client wins over the file; without any, the environment's proxy
    // variables are not used either.
    TServicioFalso directo;
    // The file still names the other proxy, so this request arriving at `directo` shows which of
    // the two was used.
    THttpsClient cliente(TDatosProxy{"127.0.0.1", "", "", 0, directo.puerto()});
    cliente.Post("http://otro.invalid/x", "1");
    EXPECT_EQ("http://otro.invalid/x", directo.peticiones().at(0).destino);

    // Without the file the next client starts from empty settings, which leaves the environment as
    // the only possible source of a proxy.
    fs::remove(archivo);
    setenv("http_proxy", proxy.url("").c_str(), 1);
    THttpsClient sinProxy;
    sinProxy.Post(directo.url("/y"), "2");
    unsetenv("http_proxy");
    // The bare path shows a direct request. It is at index 1 because `directo` received the
    // proxied one before it.
    EXPECT_EQ("/y", directo.peticiones().at(1).destino);
    // The proxy's count is still the one connection from the start, so the variable was ignored.
    EXPECT_EQ(1u, proxy.peticiones().size());
}

}  // namespace
