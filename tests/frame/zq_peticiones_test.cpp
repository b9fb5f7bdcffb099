/*
 * Checks, without a database or a running program, the pure functions that read an idempotency
 * key, read retention periods in days, and turn a request's fields into text and a digest. The
 * first two tests run tables of input and expected result, tracing the input so that a failure
 * names its row. The field tests build the same request in two orders and then vary one part at a
 * time. The tests share no state and can run in any order.
 */
#include "frame/zq_peticiones.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ClaveIdempotencia, BareOrQuotedPrintableAsciiUpTo255Characters) {
    struct Caso {
        std::string valor;
        std::optional<std::string> clave;
    };
    // Outer blanks are trimmed but inner ones stay. The 255 limit counts the key without its
    // quotes, so a quoted value of 257 characters still passes. A value that breaks a rule gives
    // nullopt, not a shortened or repaired key.
    const Caso casos[] = {
        {"abc-123", "abc-123"},
        {"  abc 123\t", "abc 123"},
        {"\"abc\"", "abc"},
        {"\"a\\\"b\\\\c\"", "a\"b\\c"},
        {std::string(255, 'k'), std::string(255, 'k')},
        {"\"" + std::string(255, 'k') + "\"", std::string(255, 'k')},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\"", std::nullopt},
        {std::string(256, 'k'), std::nullopt},
        {"\"sin cerrar", std::nullopt},
        {"\"dos\" \"partes\"", std::nullopt},
        {"\"mal\\escapada\"", std::nullopt},
        {"con\x01control", std::nullopt},
        {"\xc3\xb1", std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.valor);
        EXPECT_EQ(leerClaveIdempotencia(caso.valor), caso.clave);
    }
}

// The programs and deposito diario --purgar read the retention through these: one rule.
TEST(Retencion, WholeDaysFrom1To3650ElseTheDefaults) {
    struct Caso {
        std::string valor;
        int claves;
        int diario;
    };
    // A value out of range is not clamped: 3651 gives 7 and 90, not 3650. Only the fallback
    // differs between the two functions.
    const Caso casos[] = {
        {"", 7, 90},  {"3", 3, 3},   {" 30 ", 30, 30}, {"1", 1, 1},    {"3650", 3650, 3650},
        {"0", 7, 90}, {"-2", 7, 90}, {"3651", 7, 90},  {"2.5", 7, 90}, {"diez", 7, 90},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.valor);
        EXPECT_EQ(diasClavesDe(caso.valor), caso.claves);
        EXPECT_EQ(diasDiarioDe(caso.valor), caso.diario);
    }
    // Day 10 less 3 days of retention is day 7, in milliseconds: 864000000 - 259200000 =
    // 604800000.
    EXPECT_EQ(momentoVencido(10LL * 24 * 60 * 60 * 1000, 3), 7LL * 24 * 60 * 60 * 1000);
}

TEST(CamposPeticion, TheTextKeepsTheOrderAndTheDigestDoesNot) {
    TCamposWeb campos;
    campos.agregar("codigo", "40002");
    campos.agregar("caja", "A&B=C+D 50%");
    // The literal is split because a hex escape takes every hex digit after it: joined, the final
    // "a" would become part of \xad.
    campos.agregar("nombre",
                   "Ferreter\xc3\xad"
                   "a");
    // Escaping &, =, + and % keeps a value from being read as a separator or an escape; the space
    // and the UTF-8 bytes pass unchanged.
    EXPECT_EQ(textoDeCampos(campos),
              "codigo=40002&caja=A%26B%3DC%2BD 50%25&nombre=Ferreter%C3%ADa");
    TCamposWeb otroOrden;
    otroOrden.agregar("nombre",
                      "Ferreter\xc3\xad"
                      "a");
    otroOrden.agregar("codigo", "40002");
    otroOrden.agregar("caja", "A&B=C+D 50%");
    EXPECT_EQ(resumenPeticion("reservas", "x", campos),
              resumenPeticion("reservas", "x", otroOrden));
    // The first two arguments count too: equal fields under another program name or another second
    // argument give another digest.
    EXPECT_NE(resumenPeticion("reservas", "x", campos), resumenPeticion("ingresos", "x", campos));
    EXPECT_NE(resumenPeticion("reservas", "x", campos), resumenPeticion("reservas", "y", campos));
    TCamposWeb otroValor;
    otroValor.agregar("codigo", "40003");
    otroValor.agregar("caja", "A&B=C+D 50%");
    otroValor.agregar("nombre",
                      "Ferreter\xc3\xad"
                      "a");
    EXPECT_NE(resumenPeticion("reservas", "x", campos),
              resumenPeticion("reservas", "x", otroValor));
}

TEST(CamposPeticion, Sha256OfKnownTexts) {
    // The comparisons between digests would also pass with a consistent but wrong hash; these
    // fixed values pin the algorithm and its lowercase hex form.
    EXPECT_EQ(resumenSha256(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(resumenSha256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
