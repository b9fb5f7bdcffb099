// The order of a reservation's lines: compararTexto and lineas_reserva::ordenar.

#include "reservas/lineas_reserva.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using reservas::compararTexto;
using reservas::linea_reserva;
using reservas::lineas_reserva;

int signo(int valor) {
    return (valor > 0) - (valor < 0);
}

TEST(CompararTexto, SignOfEachPairBothWays) {
    struct Caso {
        const char* nombre;
        std::string_view a;
        std::string_view b;
        int signo;  // of compararTexto(a, b); compararTexto(b, a) has the opposite one
    };
    const Caso casos[] = {
        {"both empty", "", "", 0},
        {"empty before any text", "", "A", -1},
        {"empty before a space", "", " ", -1},
        {"the same text", "A-01(10.00)", "A-01(10.00)", 0},
        {"small letters fold to capitals", "a-01(4.00)", "A-01(4.00)", 0},
        {"mixed case on both sides", "aBc", "AbC", 0},
        {"by letter, not by case", "a", "B", -1},
        {"capital Z after small a", "Z", "a", 1},
        {"folded letters below the punctuation between the cases", "_", "a", 1},
        {"digits before letters", "9", "A", -1},
        {"a space before digits", " A", "0", -1},
        {"digit by digit, not by value", "10", "9", -1},
        {"a location number by its digits", "A-10", "A-9", -1},
        {"a leading zero", "A-01", "A-1", -1},
        {"a prefix is the smaller", "A-01(10.00)", "A-01(10.00) | B-07(2.50)", -1},
        {"a prefix once folded", "a-01", "A-01 | B", -1},
        {"the first difference decides, not the length", "B", "A-01(10.00)", 1},
        {"no stock after a location before N", "No disponible", "A-01(10.00)", 1},
        {"no stock before a location after N", "No disponible", "P-01(1.00)", -1},
        {"only a to z fold", "ñ", "Ñ", 1},
        {"an accented letter after every ASCII letter", "é", "z", 1},
        {"a word starting with a tilde letter after Z", "Ñandú", "Zapato", 1},
        {"UTF-8 by code point", "ÿ", "Ā", -1},  // U+00FF, U+0100
        {"bytes compared unsigned", "\x80", "\x7F", 1},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(signo(compararTexto(caso.a, caso.b)), caso.signo);
        EXPECT_EQ(signo(compararTexto(caso.b, caso.a)), -caso.signo);
    }
}

// A line as the ordering sees it; `articulo` tells the lines apart.
struct TLinea {
    int articulo;
    std::string ubicaciones;
    std::string codCli;
};

lineas_reserva coleccion(const std::vector<TLinea>& lineas) {
    lineas_reserva resultado;
    for (const TLinea& linea : lineas) {
        linea_reserva& nueva = resultado.add();
        nueva.articulo = linea.articulo;
        nueva.ubicaciones = linea.ubicaciones;
        nueva.art_codCli = linea.codCli;
    }
    return resultado;
}

std::vector<int> articulos(const lineas_reserva& lineas) {
    std::vector<int> resultado;
    for (std::size_t i = 0; i < lineas.count(); ++i) {
        resultado.push_back(lineas.get_linea(i).articulo);
    }
    return resultado;
}

TEST(OrdenarLineas, ByLocationThenClientCodeDescending) {
    struct Caso {
        const char* nombre;
        bool porUbicacion;
        std::vector<TLinea> lineas;
        std::vector<int> esperado;
    };
    const std::vector<TLinea> desordenadas = {
        {1, "A-01(1.00)", "P-1"}, {2, "C-01(1.00)", "P-1"}, {3, "B-01(1.00)", "P-1"}};
    const Caso casos[] = {
        {"an empty collection", true, {}, {}},
        {"an empty collection, not ordered", false, {}, {}},
        {"one line", true, {{1, "A-01(1.00)", "P-1"}}, {1}},
        {"by location descending", true, desordenadas, {2, 3, 1}},
        {"not ordered: nothing moves", false, desordenadas, {1, 2, 3}},
        {"locations compared without case",
         true,
         {{1, "b-01(1.00)", "P-1"}, {2, "A-01(1.00)", "P-1"}, {3, "C-01(1.00)", "P-1"}},
         {3, 1, 2}},
        {"equal locations by client code descending",
         true,
         {{1, "A-01(4.00)", "P-2"}, {2, "A-01(4.00)", "P-5"}, {3, "A-01(4.00)", "P-3"}},
         {2, 3, 1}},
        {"locations equal once folded, then the client code",
         true,
         {{1, "a-01(4.00)", "P-2"}, {2, "A-01(4.00)", "P-5"}},
         {2, 1}},
        {"client codes compared without case",
         true,
         {{1, "A-01(4.00)", "a-9"}, {2, "A-01(4.00)", "B-1"}},
         {2, 1}},
        {"equal in both keep their order",
         true,
         {{1, "A", "P-1"}, {2, "a", "p-1"}, {3, "A", "P-1"}},
         {1, 2, 3}},
        {"equal ones keep their order among others",
         true,
         {{1, "A", "X"}, {2, "B", "X"}, {3, "a", "x"}, {4, "B", "X"}},
         {2, 4, 1, 3}},
        {"no stock sorts as its text",
         true,
         {{1, "A-01(10.00) | B-07(2.50)", "P-1"},
          {2, "No disponible", "P-2"},
          {3, "P-01(1.00)", "P-3"},
          {4, "No disponible", "P-4"}},
         {3, 4, 2, 1}},
        {"a longer location list before its prefix",
         true,
         {{1, "A-01(10.00)", "P-1"}, {2, "A-01(10.00) | B-07(2.50)", "P-1"}},
         {2, 1}},
        {"no locations last", true, {{1, "", "P-9"}, {2, "A-01(1.00)", "P-1"}}, {2, 1}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        lineas_reserva lineas = coleccion(caso.lineas);
        lineas.ordenar(caso.porUbicacion);
        EXPECT_EQ(articulos(lineas), caso.esperado);
    }
}

// The former ordering: passes over adjacent lines, exchanging a pair whose
// first line is the smaller, until a pass exchanges nothing.
std::vector<int> porIntercambio(std::vector<TLinea> lineas) {
    const auto menor = [](const TLinea& a, const TLinea& b) {
        const int ubicaciones = compararTexto(a.ubicaciones, b.ubicaciones);
        return ubicaciones < 0 || (ubicaciones == 0 && compararTexto(a.codCli, b.codCli) < 0);
    };
    for (bool cambio = true; cambio;) {
        cambio = false;
        for (std::size_t i = 0; i + 1 < lineas.size(); ++i) {
            if (menor(lineas[i], lineas[i + 1])) {
                std::swap(lineas[i], lineas[i + 1]);
                cambio = true;
            }
        }
    }
    std::vector<int> resultado;
    for (const TLinea& linea : lineas) {
        resultado.push_back(linea.articulo);
    }
    return resultado;
}

TEST(OrdenarLineas, GivesTheOrderOfTheFormerExchangeSort) {
    // Few keys, alike but for case and prefixes, so that most sets have ties;
    // sets of up to 40 lines, as a sort that is not stable may keep the order
    // of ties in short ranges.
    const std::string ubicaciones[] = {"",           "A-01(1.00)",    "a-01(1.00)",
                                       "B-07(2.50)", "No disponible", "A-01(1.00) | B-07(2.50)"};
    const std::string codigos[] = {"P-1", "p-1", "P-10", "P-2"};
    std::uint32_t semilla = 12345;
    const auto siguiente = [&semilla](std::uint32_t tope) {
        semilla = semilla * 1664525u + 1013904223u;
        return (semilla >> 8) % tope;
    };
    for (int conjunto = 0; conjunto < 300; ++conjunto) {
        std::vector<TLinea> lineas(siguiente(41));
        for (std::size_t i = 0; i < lineas.size(); ++i) {
            lineas[i] = {static_cast<int>(i), ubicaciones[siguiente(std::size(ubicaciones))],
                         codigos[siguiente(std::size(codigos))]};
        }
        SCOPED_TRACE("set " + std::to_string(conjunto));
        lineas_reserva coleccionOrdenada = coleccion(lineas);
        coleccionOrdenada.ordenar(true);
        ASSERT_EQ(articulos(coleccionOrdenada), porIntercambio(lineas));
    }
}

}  // namespace
