// Hostile requests to every action of the receiving program, on SQLite and
// PostgreSQL: quotes, backslashes, NUL, comment markers and statement
// separators, invalid code-page bytes, stray "%", long texts, repeated fields
// and numbers like 1e308 or nan, in every field an action reads and in the
// device cookie. Every answer is a well-formed CGI answer with valid JSON (or
// the plain text of the default action); a refused request changes nothing;
// an accepted save stores the texts as sent and writes only the rows of one
// received line; a deletion deletes exactly the rows whose texts equal what
// was sent.

#include <set>
#include <utility>

#include "hostiles.h"
#include "ingresos_fixture.h"

namespace {

using namespace hostiles;
using namespace filas_ingreso;

constexpr int kDocumento = 9101;           // header state 3
constexpr std::size_t kColumnaTexto = 50;  // caja and ubicacion are varchar(50) on PostgreSQL

const std::string kPda9 = "dispositivo=PDA9";

// A received line as an accepted save must store it.
struct TLineaEsperada {
    int codigo = kDocumento;
    std::string caja = "C1";
    std::string ubicacion{};
    std::string dispositivo = "PDA9";
    double cantidad = 1;
    double unidades = 1;
    bool daniada = false;
};

class HostilesIngresosTest : public HostilesTest<IngresosTest> {
  protected:
    bool cabe(const std::string& texto) const {
        return esSqlite() || caracteres(texto) <= kColumnaTexto;
    }

    // Document kDocumento (state 3) with a packing of 9001; a location named
    // by every hostile text; lines of 9002 in a box named by every hostile
    // text and, in box C1, of every hostile device.
    std::string filasDePrueba() const override {
        std::string sql = documento(kDocumento) + cabezal(kDocumento, 3) +
                          articulo(9001, "P-01", "Uno", "BC9001") +
                          articulo(9002, "P-02", "Dos", "BC9002") +
                          packing(kDocumento, 9001, 1, 10);
        int n = 0;
        for (const auto& t : textosHostiles()) {
            const std::string texto = guardado(t.leido);
            if (cabe(texto)) {
                sql += ubicacion(9100 + n, enMayusculas(texto)) +
                       linea(kDocumento, 100 + n, 3, 9002, texto, 1);
            }
            ++n;
        }
        sql += retornosEnSqlite(esSqlite(), "ZQM00015", "barcode", "codigo >= 9100") +
               retornosEnSqlite(esSqlite(), "ZQM00003", "caja",
                                "codigo = " + std::to_string(kDocumento));
        n = 0;
        for (const std::string& nombre : dispositivosHostiles()) {
            sql += dispositivo(9200 + n, nombre) +
                   linea(kDocumento, 200 + n, 3, 9002, "C1", 1, nombre);
            ++n;
        }
        return sql + linea(kDocumento, 300, 3, 9002, "C1", 1);
    }

    // The changes of one accepted save: one line holding `e`, at most one
    // device operation of the device and the header of a document below
    // state 3, nothing else.
    std::function<std::string(const TCambios&)> unaLinea(TLineaEsperada e) {
        return [this, e](const TCambios& cambios) -> std::string {
            std::string mal;
            for (const auto& [tabla, cambio] : cambios) {
                const std::string t = enMayusculas(tabla);
                const bool cabezal = t == "ZQM00002" && cambio.quitadas.size() <= 1;
                if (!cabezal &&
                    soloAgregadasEn({{tabla, cambio}}, {"ZQM00003", "ZQM00040"}) != "") {
                    return "a save changed more than one line:\n" + describir(cambios);
                }
            }
            const TCambio* linea = cambioDe(cambios, "ZQM00003");
            if (linea == nullptr || linea->agregadas.size() != 1) {
                return "a save must add one line:\n" + describir(cambios);
            }
            const auto clave = columnas(linea->agregadas[0], 2);
            if (clave[0] != std::to_string(e.codigo)) {
                mal += "line of document " + clave[0] + "; ";
            }
            const std::string donde = "codigo = " + clave[0] + " AND orden = " + clave[1];
            mal += revisarFila("ZQM00003", donde,
                               {{"caja", e.caja},
                                {"ubicacion", e.ubicacion},
                                {"dispositivo", e.dispositivo},
                                {"daniada", e.daniada ? "1" : "0"}},
                               {{"cantidad", e.cantidad}, {"unidades", e.unidades}});
            mal += revisarOperacion(cambios, e.dispositivo);
            return mal;
        };
    }
};

const TCampos kPorCodigo = {{"codigo", "9101"}, {"articuloCodigo", "9001"},
                            {"cantidad", "1"},  {"unidades", "1"},
                            {"caja", "C1"},     {"cliente", "9"}};
const TCampos kPorBarcode = {
    {"codigo", "9101"}, {"articulo", "BC9001"}, {"clienteNombre", "Cliente+Prueba"},
    {"cantidad", "1"},  {"unidades", "1"},      {"caja", "C1"}};

TEST_P(HostilesIngresosTest, SavingALineStoresHostileTextsAsSentOrRefusesWithoutChange) {
    const std::string ruta = "/salvoLinea";
    std::vector<TCaso> casos;
    for (const auto& t : textosHostiles()) {
        const std::string texto = guardado(t.leido);
        const bool entra = cabe(texto);
        const auto caso = [&](const TCampos& base, const std::string& campo, TResultado resultado,
                              std::set<int> codigos, TLineaEsperada e = {}) {
            casos.push_back({campo + ": " + t.nombre,
                             post(ruta, con(base, campo, t.enviado), kPda9), resultado,
                             std::move(codigos), unaLinea(std::move(e))});
        };
        caso(kPorCodigo, "caja", entra ? TResultado::Acepta : TResultado::Rechaza,
             entra ? std::set<int>{} : std::set<int>{400}, {.caja = texto});
        // Every hostile location is registered, except those the column cannot hold.
        caso(kPorCodigo, "ubicacion", entra ? TResultado::Acepta : TResultado::Rechaza,
             entra ? std::set<int>{} : std::set<int>{11}, {.ubicacion = enMayusculas(texto)});
        caso(kPorCodigo, "categoria", TResultado::Rechaza, {20});
        caso(kPorBarcode, "articulo", TResultado::Rechaza, {4});
        caso(kPorBarcode, "clienteNombre", TResultado::Rechaza, {4});
    }
    // Number fields read a text as 0: the sample of texts is enough there.
    for (const auto& t : textosHostiles(true)) {
        const auto caso = [&](const std::string& campo, TResultado resultado, std::set<int> codigos,
                              TLineaEsperada e = {}) {
            casos.push_back({campo + ": " + t.nombre,
                             post(ruta, con(kPorCodigo, campo, t.enviado), kPda9), resultado,
                             std::move(codigos), unaLinea(std::move(e))});
        };
        caso("codigo", TResultado::Rechaza, {1});
        caso("cantidad", TResultado::Rechaza, {7});
        caso("articuloCodigo", TResultado::Rechaza, {4, 15});
        caso("unidades", TResultado::Acepta, {}, {.unidades = 0});
        caso("cliente", TResultado::Acepta, {});
        caso("daniada", TResultado::Acepta, {});
    }
    for (const auto& n : numerosHostiles()) {
        const auto caso = [&](const std::string& campo, TLineaEsperada e) {
            casos.push_back({campo + ": " + n.enviado,
                             post(ruta, con(kPorCodigo, campo, n.enviado), kPda9),
                             TResultado::Cualquiera,
                             {},
                             unaLinea(e)});
        };
        caso("codigo", {.codigo = n.entero});
        caso("daniada", {.daniada = n.entero == 1});
        caso("cantidad", {.cantidad = n.real});
        caso("unidades", {.unidades = n.real});
    }
    for (const auto& n : numerosHostiles(true)) {
        for (const std::string campo : {"articuloCodigo", "cliente"}) {
            casos.push_back({campo + ": " + n.enviado,
                             post(ruta, con(kPorCodigo, campo, n.enviado), kPda9),
                             TResultado::Cualquiera,
                             {},
                             unaLinea({})});
        }
    }
    const auto marco =
        casosDelMarco(ruta, kPorCodigo, "PDA9", !esSqlite(),
                      [this](const std::string& caja, const std::string& dispositivo) {
                          return unaLinea({.caja = caja, .dispositivo = dispositivo});
                      });
    casos.insert(casos.end(), marco.begin(), marco.end());
    probar(casos);
}

const TCampos kBorrar = {{"codigo", "9101"}, {"articuloCodigo", "9002"}, {"caja", "C1"}};

TEST_P(HostilesIngresosTest, DeletingLinesDeletesExactlyTheNamedOnes) {
    probar(casosDeBorrado("/borro_linea", kBorrar, kDocumento, 9002, "PDA9",
                          borrados("ZQM00003", kDocumento, 9002)));
}

// The read-only actions, each field they read with a sample of the hostile
// values, and the plain-text default action: valid answers and no change
// beyond the counters a lines load inserts.
TEST_P(HostilesIngresosTest, ReadingActionsAnswerValidJsonAndChangeNothing) {
    const TCampos carga = {{"codigo", "9101"}, {"caja", "C1"}};
    auto casos = casosDeLectura(
        {
            {"/cargoDocumentos", true, {}, {}, {}},
            {"/cargo", false, carga, {"codigo", "orderByDesc"}, {"caja", "orderBy", "todos"}},
            {"/doy_cajas", false, {{"codigo", "9101"}}, {"codigo"}, {}},
            {"/getCantidadDePickeosDeDispositivo",
             true,
             {{"codigo", "9101"}, {"articuloCodigo", "9002"}, {"caja", "C1"}},
             {"codigo", "articuloCodigo"},
             {"caja"}},
            {"/getCantidadDeArticulosEnCaja",
             true,
             {{"codigo", "9101"}, {"caja", "C1"}},
             {"codigo"},
             {"caja"}},
        },
        kPda9);
    const auto orden = casosDeOrden("/cargo", carga, kPda9);
    casos.insert(casos.end(), orden.begin(), orden.end());
    // The default action and the paths that name no action answer plain text.
    for (const std::string& ruta :
         std::vector<std::string>{"/default", "/doy_articulos_con_mismo_barcode", "/cargo%00", "/",
                                  "/x/" + std::string(4096, 'p')}) {
        casos.push_back({"path " + ruta.substr(0, 34),
                         post(ruta, con(kPorCodigo, "caja", textosHostiles()[0].enviado),
                              cookiesHostiles()[0].cabecera),
                         TResultado::Texto});
    }
    probar(casos);
}

PROBAR_EN_MOTORES(HostilesIngresosTest, kMotoresDemo);

}  // namespace
