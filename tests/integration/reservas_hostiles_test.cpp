// Hostile requests to every action of the picking program, on SQLite and
// PostgreSQL: quotes, backslashes, NUL, comment markers and statement
// separators, invalid code-page bytes, stray "%", long texts, repeated fields
// and numbers like 1e308 or nan, in every field an action reads and in the
// device cookie. Every answer is a well-formed CGI answer with valid JSON; a
// refused request changes nothing; an accepted save stores the texts as sent
// and writes only the rows of one pick; a removal removes exactly the rows
// whose texts equal what was sent.

#include <map>
#include <set>
#include <utility>

#include "hostiles.h"
#include "reservas_fixture.h"

namespace {

using namespace hostiles;
using namespace filas_reserva;

constexpr int kPickeo = 90001;             // header state 3: picks take stock from locations
constexpr int kEmpaque = 90002;            // header state 4: picks go into boxes
constexpr std::size_t kColumnaTexto = 50;  // caja and ubicacion are varchar(50) on PostgreSQL

const std::string kPda1 = "dispositivo=PDA1";

// A pick as an accepted save must store it.
struct TPickEsperado {
    int codigo = kEmpaque;
    std::string caja = "C1";
    std::string ubicacion = "U1";
    std::string dispositivo = "PDA1";
    double cantidad = 1;
};

class HostilesReservasTest : public HostilesTest<ReservasTest> {
  protected:
    bool cabe(const std::string& texto) const {
        return esSqlite() || caracteres(texto) <= kColumnaTexto;
    }

    // Reservation kPickeo (state 3) takes article 9001, in stock at A-01 and
    // at every hostile location; kEmpaque (state 4) takes 9002 and 9003, and
    // holds picks of 9003 in a box named by every hostile text and, in box
    // C1, of every hostile device.
    std::string filasDePrueba() const override {
        std::string sql = articulo(9001, "P-1", "Uno", "BC9001") +
                          articulo(9002, "P-2", "Dos", "BC9002") +
                          articulo(9003, "P-3", "Tres", "BC9003") + documento(kPickeo, "R-H1") +
                          estado(kPickeo, 3) + linea(kPickeo, 1, 9001, 1000000) +
                          stock(900001, 9001, "A-01", 1000000) + documento(kEmpaque, "R-H2") +
                          estado(kEmpaque, 4) + linea(kEmpaque, 1, 9002, 1000000) +
                          linea(kEmpaque, 2, 9003, 1000000);
        int n = 0;
        for (const auto& t : textosHostiles()) {
            const std::string texto = guardado(t.leido);
            if (cabe(texto)) {
                sql += stock(900100 + n, 9001, enMayusculas(texto), 1000) +
                       pickeo(kEmpaque, 100 + n, 4, 9003, texto, 1, "PDA1");
            }
            ++n;
        }
        sql += retornosEnSqlite(esSqlite(), "ZQM00014", "ubicacion", "codigo >= 900100") +
               retornosEnSqlite(esSqlite(), "ZQM00006", "caja",
                                "codigo = " + std::to_string(kEmpaque));
        n = 0;
        for (const std::string& nombre : dispositivosHostiles()) {
            sql +=
                dispositivo(9200 + n, nombre) + pickeo(kEmpaque, 200 + n, 4, 9003, "C1", 1, nombre);
            ++n;
        }
        return sql + pickeo(kEmpaque, 300, 4, 9003, "C1", 1, "PDA1");
    }

    // The changes of one accepted save: one pick row holding `e`, a stock
    // movement at the location in the picking state, at most one device
    // operation of the device, nothing else.
    std::function<std::string(const TCambios&)> unPickeo(TPickEsperado e, bool movimiento) {
        return [this, e, movimiento](const TCambios& cambios) -> std::string {
            std::set<std::string> tablas = {"ZQM00006", "ZQM00040"};
            if (movimiento) {
                tablas.insert("ZQM00014");
            }
            std::string mal = soloAgregadasEn(cambios, tablas);
            const TCambio* pick = cambioDe(cambios, "ZQM00006");
            if (!mal.empty() || pick == nullptr || pick->agregadas.size() != 1) {
                return mal + "a save must add one pick row:\n" + describir(cambios);
            }
            const auto clave = columnas(pick->agregadas[0], 2);
            if (clave[0] != std::to_string(e.codigo)) {
                mal += "pick of document " + clave[0] + "; ";
            }
            const std::string donde = "codigo = " + clave[0] + " AND orden = " + clave[1];
            mal += revisarFila(
                "ZQM00006", donde,
                {{"caja", e.caja}, {"ubicacion", e.ubicacion}, {"dispositivo", e.dispositivo}},
                {{"cantidad", e.cantidad}});
            const TCambio* stock = cambioDe(cambios, "ZQM00014");
            if (movimiento) {
                if (stock == nullptr || stock->agregadas.size() != 1) {
                    return mal + "a pick must add one stock movement";
                }
                const std::string k = "codigo = " + columnas(stock->agregadas[0], 1)[0];
                if (columna("ZQM00014", "ubicacion", k) != e.ubicacion ||
                    columna("ZQM00014", "dispositivo", k) != e.dispositivo) {
                    mal += "stock movement stored other texts; ";
                }
            }
            mal += revisarOperacion(cambios, e.dispositivo);
            return mal;
        };
    }
};

const TCampos kPorCodigo = {{"codigo", "90002"}, {"articuloCodigo", "9002"}, {"cantidad", "1"},
                            {"caja", "C1"},      {"ubicacion", "U1"},        {"cliente", "9"}};
const TCampos kPorBarcode = {
    {"codigo", "90002"}, {"articulo", "BC9002"}, {"clienteNombre", "Cliente+Prueba"},
    {"cantidad", "1"},   {"caja", "C1"},         {"ubicacion", "U1"}};
const TCampos kEnPickeo = {
    {"codigo", "90001"}, {"articuloCodigo", "9001"}, {"cantidad", "1"}, {"caja", "C1"}};

TEST_P(HostilesReservasTest, SavingAPickStoresHostileTextsAsSentOrRefusesWithoutChange) {
    const std::string ruta = "/resSalvoLineaPickeo";
    std::vector<TCaso> casos;
    for (const auto& t : textosHostiles()) {
        const std::string texto = guardado(t.leido);
        const std::string ubicacion = enMayusculas(texto);
        const auto guarda = [&](const std::string& campo, TPickEsperado e) {
            const bool entra = cabe(texto);
            casos.push_back({campo + ": " + t.nombre,
                             post(ruta, con(kPorCodigo, campo, t.enviado), kPda1),
                             entra ? TResultado::Acepta : TResultado::Rechaza,
                             entra ? std::set<int>{} : std::set<int>{400}, unPickeo(e, false)});
        };
        guarda("caja", {.caja = texto});
        guarda("ubicacion", {.ubicacion = ubicacion});
        const auto rechaza = [&](const TCampos& base, const std::string& campo,
                                 std::set<int> codigos) {
            casos.push_back({campo + ": " + t.nombre,
                             post(ruta, con(base, campo, t.enviado), kPda1), TResultado::Rechaza,
                             std::move(codigos)});
        };
        rechaza(kPorBarcode, "articulo", {4});
        rechaza(kPorBarcode, "clienteNombre", {4});
        // In the picking state the location must hold stock: every hostile
        // location does, except those the column cannot hold and one with a
        // NUL, which names no location.
        const bool conStock = cabe(texto) && texto == t.leido;
        casos.push_back({"ubicacion with stock: " + t.nombre,
                         post(ruta, con(kEnPickeo, "ubicacion", t.enviado), kPda1),
                         conStock ? TResultado::Acepta : TResultado::Rechaza,
                         conStock ? std::set<int>{} : std::set<int>{8},
                         unPickeo({.codigo = kPickeo, .ubicacion = ubicacion}, true)});
    }
    // Number fields read a text as 0: the sample of texts is enough there.
    for (const auto& t : textosHostiles(true)) {
        for (const auto& [campo, codigos] : {std::pair<std::string, std::set<int>>{"codigo", {1}},
                                             {"cantidad", {7}},
                                             {"articuloCodigo", {4, 15}},
                                             {"cliente", {}}}) {
            casos.push_back({campo + ": " + t.nombre,
                             post(ruta, con(kPorCodigo, campo, t.enviado), kPda1),
                             codigos.empty() ? TResultado::Acepta : TResultado::Rechaza, codigos,
                             unPickeo({}, false)});
        }
    }
    for (const auto& n : numerosHostiles()) {
        const auto caso = [&](const std::string& campo, TPickEsperado e) {
            casos.push_back({campo + ": " + n.enviado,
                             post(ruta, con(kPorCodigo, campo, n.enviado), kPda1),
                             TResultado::Cualquiera,
                             {},
                             unPickeo(e, false)});
        };
        caso("codigo", {.codigo = n.entero});
        caso("cantidad", {.cantidad = n.real});
    }
    for (const auto& n : numerosHostiles(true)) {
        for (const std::string campo : {"articuloCodigo", "cliente"}) {
            casos.push_back({campo + ": " + n.enviado,
                             post(ruta, con(kPorCodigo, campo, n.enviado), kPda1),
                             TResultado::Cualquiera,
                             {},
                             unPickeo({}, false)});
        }
    }
    const auto marco =
        casosDelMarco(ruta, kPorCodigo, "PDA1", !esSqlite(),
                      [this](const std::string& caja, const std::string& dispositivo) {
                          return unPickeo({.caja = caja, .dispositivo = dispositivo}, false);
                      });
    casos.insert(casos.end(), marco.begin(), marco.end());
    probar(casos);
}

const TCampos kBorrar = {{"codigo", "90002"}, {"articuloCodigo", "9003"}, {"caja", "C1"}};

TEST_P(HostilesReservasTest, RemovingPicksRemovesExactlyTheNamedOnes) {
    probar(casosDeBorrado("/borrar_pickeos", kBorrar, kEmpaque, 9003, "PDA1",
                          borrados("ZQM00006", kEmpaque, 9003)));
}

// The read-only actions, each field they read with a sample of the hostile
// values: valid JSON and no change beyond the counters a lines load inserts.
TEST_P(HostilesReservasTest, ReadingActionsAnswerValidJsonAndChangeNothing) {
    const TCampos carga = {{"codigo", "90001"}, {"caja", "C1"}};
    auto casos = casosDeLectura(
        {
            {"/cargo", false, carga, {"codigo", "orderByDesc"}, {"caja", "orderBy", "todos"}},
            {"/salvo_linea", false, {{"codigo", "90002"}}, {"codigo"}, {"caja"}},
            {"/doy_cajas", false, {{"codigo", "90002"}}, {"codigo"}, {}},
            {"/reservaCargoDocumentos", true, {}, {"codigo"}, {}},
            {"/salidasCargoDocumentos", true, {}, {"codigo"}, {}},
            {"/getCantidadDeArticulosEnCaja",
             true,
             {{"codigo", "90002"}, {"caja", "C1"}},
             {"codigo"},
             {"caja"}},
        },
        kPda1);
    const auto orden = casosDeOrden("/cargo", carga, kPda1);
    casos.insert(casos.end(), orden.begin(), orden.end());
    // Paths that name no action run the default action, the lines load.
    for (const std::string& ruta : std::vector<std::string>{"/cargo%00", "/CARGO", "/../cargo", "/",
                                                            "/cargo/" + std::string(4096, 'p')}) {
        casos.push_back({"path " + ruta.substr(0, 20),
                         post(ruta, carga, kPda1),
                         TResultado::Acepta,
                         {},
                         soloContadores});
    }
    probar(casos);
}

PROBAR_EN_MOTORES(HostilesReservasTest, kMotoresDemo);

}  // namespace
