// SQL literals by engine, and day numbers. No database: a statement object on an unconnected
// DBConn, with its engine name set through SetDriver.

#include <gtest/gtest.h>

#include <string>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/dia_numero.h"

namespace {

// Day number of a date that must exist: value() throws on an impossible one, so a mistyped date in
// a table fails its test instead of being compared.
double dia(int anio, int mes, int d, int hora = 0, int minuto = 0, int segundo = 0,
           int milisegundo = 0) {
    return diaNumero(anio, mes, d, hora, minuto, segundo, milisegundo).value();
}

class Dialecto : public ::testing::Test {
  protected:
    // Every call returns the same object, and the engine name holds until the next call changes
    // it. The tables rely on this to switch engine from case to case.
    TVelQuery& en(const std::string& motor) {
        consulta.SetDriver(motor);
        return consulta;
    }

    DBConn conexion;
    // Declared after `conexion` because it is built on it, and members are built in the order of
    // declaration.
    TVelQuery consulta{conexion, true};
};

TEST(DiaNumero, KnownDaysAndBack) {
    struct Caso {
        TFechaHora fecha;
        double numero;
    };
    // Day 0 is 30 December 1899, so noon on 1 January 1900 is 2 whole days and a half, 2.5. The
    // number -1.25 means day -1 at 0.25 × 24 = 6 hours, not 18:00 on the 28th as plain arithmetic
    // would give.
    const Caso casos[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1900, 1, 1, 12, 0, 0, 0}, 2.5},
        {{2020, 12, 25, 0, 0, 0, 0}, 44190.0}, {{2020, 12, 25, 18, 0, 0, 0}, 44190.75},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before day 0 the fraction still counts forward
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0},    {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const Caso& c : casos) {
        const TFechaHora& f = c.fecha;
        SCOPED_TRACE(c.numero);
        EXPECT_DOUBLE_EQ(c.numero, dia(f.anio, f.mes, f.dia, f.hora, f.minuto, f.segundo));
        const TFechaHora vuelta = fechaHora(c.numero);
        EXPECT_EQ(f.anio, vuelta.anio);
        EXPECT_EQ(f.mes, vuelta.mes);
        EXPECT_EQ(f.dia, vuelta.dia);
        EXPECT_EQ(f.hora, vuelta.hora);
    }
}

// An impossible date gives an empty optional and is not carried into the next month or day. 29
// February is refused in 2023 and accepted in the leap year 2024; year 0 and hour 24 are out of
// range.
TEST(DiaNumero, RejectsImpossibleDates) {
    EXPECT_FALSE(diaNumero(2023, 2, 29));
    EXPECT_FALSE(diaNumero(2020, 4, 31));
    EXPECT_FALSE(diaNumero(2020, 13, 1));
    EXPECT_FALSE(diaNumero(0, 1, 1));
    EXPECT_FALSE(diaNumero(2020, 1, 1, 24));
    EXPECT_TRUE(diaNumero(2024, 2, 29));
}

TEST(DiaNumero, TimeRoundsToTheMillisecondAndCarriesIntoTheNextDay) {
    // 86399.9996 seconds is 0.4 ms short of midnight. Rounded to the millisecond it becomes
    // 86400.000, so the day moves from 25 to 26 and the time to zero.
    const TFechaHora casiMedianoche = fechaHora(44190.0 + 86399.9996 / 86400.0);
    EXPECT_EQ(26, casiMedianoche.dia);
    EXPECT_EQ(0, casiMedianoche.hora);
    EXPECT_EQ(0, casiMedianoche.milisegundo);
    EXPECT_EQ(250, fechaHora(dia(2020, 12, 25, 8, 5, 9, 250)).milisegundo);
}

// Quotes inside the text are doubled and NUL characters are dropped; blanks, line breaks and UTF-8
// text go through unchanged.
TEST_F(Dialecto, StrQuotedMakesOnePlainLiteral) {
    struct Caso {
        const char* motor;
        // A std::string, not a plain pointer, because some cases hold a NUL in the text and a
        // pointer would end there.
        std::string texto;
        std::string literal;
    };
    // ACCESS gets a single blank in place of an empty text. The NUL is dropped before that check,
    // so a text made only of a NUL also becomes a blank there.
    const Caso casos[] = {
        {"", "O'Brien", "'O''Brien'"},
        {"", "''", "''''''"},
        {"", "", "''"},
        {"ACCESS", "", "' '"},
        {"ACCESS", "x", "'x'"},
        {"SQLSERVER", "  dos blancos  ", "'  dos blancos  '"},
        {"", std::string("a\0b", 3), "'ab'"},
        {"", std::string("\0", 1), "''"},
        {"ACCESS", std::string("\0", 1), "' '"},
        // Backslashes stay single: MySQL sessions run with NO_BACKSLASH_ESCAPES.
        {"MYSQL", "C:\\temp\\", "'C:\\temp\\'"},
        {"MYSQL", "\\'; drop table x; --", "'\\''; drop table x; --'"},
        {"DEFAULT", "año 2€ 日本 😀", "'año 2€ 日本 😀'"},
        {"", "línea 1\r\nlínea 2", "'línea 1\r\nlínea 2'"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.motor) + " / " + c.texto);
        EXPECT_EQ(c.literal, en(c.motor).StrQuoted(c.texto, true, true));
        EXPECT_EQ(c.literal, en(c.motor).StrQuoted(c.texto, false, false));  // flags do nothing
    }
}

TEST(FloatToStr, SixDecimalsPointNoGrouping) {
    // The seventh decimal decides the rounding: 2.0000004 goes down to 2.000000 and 2.0000006 up
    // to 2.000001. A negative value that rounds to zero loses its sign, as does -0.0.
    const std::pair<double, const char*> casos[] = {
        {12.5, "12.500000"},     {0.0, "0.000000"},
        {-3.0, "-3.000000"},     {2.0000004, "2.000000"},
        {2.0000006, "2.000001"}, {-0.0000001, "0.000000"},
        {-0.0, "0.000000"},      {1234567.891, "1234567.891000"},
        {0.1 + 0.2, "0.300000"}, {1e15, "1000000000000000.000000"},
        {-2.25, "-2.250000"},
    };
    for (const auto& [valor, texto] : casos) {
        EXPECT_EQ(texto, TVelQuery::FloatToStr(valor)) << valor;
    }
}

TEST_F(Dialecto, FechaSqlByEngine) {
    const double navidad = dia(2020, 12, 25);
    const double navidadHora = dia(2020, 12, 25, 8, 5, 9, 700);  // milliseconds are dropped
    struct Caso {
        const char* motor;
        double valor;
        const char* literal;
    };
    // INTERBASE and SQLSERVER put the month first, ORACLE the day first with a two-digit year, and
    // all three leave the time out at midnight. SYBASE and MYSQL write it even then, and ACCESS
    // takes the day number itself with ten decimals. The time is rounded to the millisecond before
    // the milliseconds are cut: 9.7 seconds stays 09, yet 0.4 ms before midnight becomes the next
    // day. An engine without a date form, or a day out of range, gives an empty string.
    const Caso casos[] = {
        {"INTERBASE", navidad, "'12/25/2020'"},
        {"INTERBASE", navidadHora, "'12/25/2020 08:05:09'"},
        {"SQLSERVER", navidad, "'12/25/2020'"},
        {"SQLSERVER", navidadHora, "'12/25/2020 08:05:09'"},
        {"ORACLE", navidad, "'25/12/20'"},
        {"ORACLE", navidadHora, "'25/12/20 08:05:09'"},
        {"ORACLE", dia(2005, 3, 4), "'04/03/05'"},
        {"SYBASE", navidad, "'2020-12-25 00:00:00'"},
        {"MYSQL", navidad, "'2020-12-25 00:00:00'"},
        {"MYSQL", navidadHora, "'2020-12-25 08:05:09'"},
        {"MYSQL", navidad + 86399.9996 / 86400.0, "'2020-12-26 00:00:00'"},
        {"INTERBASE", dia(987, 1, 2), "'01/02/0987'"},
        {"ACCESS", dia(1900, 1, 1, 12), "2.5000000000"},
        {"ACCESS", navidad, "44190.0000000000"},
        {"", navidadHora, ""},
        {"DEFAULT", navidad, ""},
        {"DBF", navidad, ""},
        {"PARADOX", navidad, ""},
        {"mysql", navidad, ""},  // engine names compare exactly
        {"MYSQL", 1e12, ""},     // beyond year 9999
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(c.literal, en(c.motor).fecha_sql(c.valor)) << c.motor << " " << c.valor;
    }
}

TEST_F(Dialecto, BoolSqlAndDoubleDefByEngine) {
    struct Caso {
        const char* motor;
        const char* verdadero;
        const char* falso;
        const char* tipoDoble;
    };
    // Engines without a boolean form give an empty string, while the double type always has a
    // value: DOUBLE PRECISION for all the engines here except ACCESS.
    const Caso casos[] = {
        {"INTERBASE", "'T'", "'F'", "DOUBLE PRECISION"},
        {"SQLSERVER", "'T'", "'F'", "DOUBLE PRECISION"},
        {"ORACLE", "'T'", "'F'", "DOUBLE PRECISION"},
        {"MYSQL", "'T'", "'F'", "DOUBLE PRECISION"},
        {"ACCESS", "-1", "0", "DOUBLE"},
        {"SYBASE", "", "", "DOUBLE PRECISION"},
        {"DEFAULT", "TRUE", "FALSE", "DOUBLE PRECISION"},
        {"DBF", "", "", "DOUBLE PRECISION"},
        {"", "", "", "DOUBLE PRECISION"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.motor);
        EXPECT_EQ(c.verdadero, en(c.motor).bool_sql(true));
        EXPECT_EQ(c.falso, en(c.motor).bool_sql(false));
        EXPECT_EQ(c.tipoDoble, en(c.motor).DoubleDef());
    }
}

// Text that is too short, has a non-digit among its first eight characters or names an impossible
// date gives 0.0 and does not throw. "2020-12-25" is refused because its first eight characters,
// "2020-12-", include hyphens.
TEST(StrYYYYMMDDtodate, ReadsEightDigitsOrGivesZero) {
    const std::pair<const char*, double> casos[] = {
        {"20201225", dia(2020, 12, 25)},
        {"20240229", dia(2024, 2, 29)},
        {"20201225123000", dia(2020, 12, 25)},  // only the first eight characters count
        {"2020", 0.0},
        {"", 0.0},
        {"20230229", 0.0},
        {"20201301", 0.0},
        {"2020-12-25", 0.0},
        {"abcd1225", 0.0},
        {"00001225", 0.0},
    };
    for (const auto& [texto, numero] : casos) {
        EXPECT_DOUBLE_EQ(numero, TVelQuery::strYYYYMMDDtodate(texto)) << texto;
    }
}

}  // namespace
