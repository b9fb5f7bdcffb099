// The boxes of a reservation and their totals, on SQLite and PostgreSQL.

#include <optional>

#include "reservas_fixture.h"

namespace {

// Checks two read requests about boxes: /doy_cajas lists them and /getCantidadDeArticulosEnCaja
// adds up what was picked. Both go by the state in the header row of ZQM00005, or 3 when there is
// none, so the tests change that row between requests over one fixed set of picks. The requests
// come from PDA9, which has no picks, so the answers cannot depend on whose picks they are.
constexpr int kReserva = 90001;

// The labels go in unescaped, so callers pass them as the answer writes them.
std::string cajas(const std::vector<std::string>& etiquetas, int codigo, int estado,
                  const std::string& errores = sinError()) {
    std::string s = "{\r\n\"cajas\": [\r\n";
    for (std::size_t i = 0; i < etiquetas.size(); ++i) {
        s += std::string(i == 0 ? "{" : ",{") + "\r\n\"caja\": \"" + etiquetas[i] + "\"\r\n}\r\n";
    }
    return s + "]\r\n,\"cabezalCodigo\": " + std::to_string(codigo) +
           "\r\n,\"cabezalEstado\": " + std::to_string(estado) + "\r\n" + errores + "}\r\n";
}

std::string total(int estado, const std::string& totalEnCaja,
                  const std::string& errores = sinError()) {
    // Here the errors open the object, so substr(1) drops the comma that errores starts with.
    return "{\r\n" + errores.substr(1) + ",\"documentoEstado\": " + std::to_string(estado) +
           "\r\n,\"totalEnCaja\": " + totalEnCaja + "\r\n}\r\n";
}

class CajasReservaTest : public ReservasTest {
  protected:
    void SetUp() override {
        ReservasTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Picks in state 3 (the first ones with box "0") and in state 4, of two devices.
        sql(filas_reserva::documento(kReserva, "R-1") +
            filas_reserva::pickeo(kReserva, 1, 3, 9001, "0", 2, "PDA1", "A-01") +
            filas_reserva::pickeo(kReserva, 2, 3, 9001, "B-2", 1.5, "PDA2", "A-01") +
            filas_reserva::pickeo(kReserva, 3, 3, 9002, "0", 3, "PDA2", "A-01") +
            filas_reserva::pickeo(kReserva, 4, 4, 9001, "Caja ñandú & <1>", 1, "PDA1") +
            filas_reserva::pickeo(kReserva, 5, 4, 9002, "A-1", 2.5, "PDA2") +
            filas_reserva::pickeo(kReserva, 6, 4, 9001, "A-1", 4, "PDA1") +
            filas_reserva::pickeo(kReserva, 7, 4, 9003, "", 10, "PDA1"));
    }
};

TEST_P(CajasReservaTest, BoxesOfTheCurrentStateOnceEachInOrder) {
    // No header row counts as state 3.
    auto r = pedir("/doy_cajas", "codigo=90001", "PDA9");
    ASSERT_EQ(r.status, 200) << r.cuerpo;
    // Box "0" has two picks, of different devices and articles, and is listed once.
    EXPECT_EQ(r.cuerpo, cajas({"0", "B-2"}, kReserva, 3));
    sql(filas_reserva::estado(kReserva, 4));
    r = pedir("/doy_cajas", "codigo=90001", "PDA9");
    // The stored "Caja ñandú & <1>" is answered without accents or angle brackets and with its
    // ampersand escaped. The empty label sorts first.
    EXPECT_EQ(r.cuerpo, cajas({"", "A-1", "Caja nandu &amp; 1"}, kReserva, 4));
    // A state without picks, and the checks.
    sql("UPDATE ZQM00005 SET estado = 5 WHERE codigo = 90001;");
    EXPECT_EQ(pedir("/doy_cajas", "codigo=90001", "PDA9").cuerpo, cajas({}, kReserva, 5));
    EXPECT_EQ(pedir("/doy_cajas", "codigo=0", "PDA9").cuerpo,
              cajas({}, 0, 0, erroresJson(1, "Codigo incorrecto. ")));
    EXPECT_EQ(pedir("/doy_cajas", "codigo=90001", "").cuerpo,
              cajas({}, kReserva, 0,
                    erroresJson(401, "Cookie invalida. Registre el equipo nuevamente. ",
                                "registro.html")));
}

TEST_P(CajasReservaTest, BoxTotalsCoverEveryDeviceAndArticleOfTheCurrentState) {
    struct Caso {
        std::optional<int> estado;  // none: no header row
        std::string query;
        std::string esperado;
    };
    // The cases without a header row must come first, because a row inserted by a later case
    // stays. State 3 adds up 2 + 1.5 + 3 = 6.5, with 5 in box "0"; state 4 adds up 1 + 2.5 + 4 +
    // 10 = 17.5, with 2.5 + 4 = 6.5 in box A-1. A blank caja means every box, not the box with the
    // empty label, and spaces around a name are ignored.
    const Caso casos[] = {
        {std::nullopt, "codigo=90001&caja=", total(3, "6.5")},
        {std::nullopt, "codigo=90001&caja=0", total(3, "5")},
        {std::nullopt, "codigo=90001&caja=A-1", total(3, "0")},
        {4, "codigo=90001", total(4, "17.5")},
        {4, "codigo=90001&caja=A-1", total(4, "6.5")},
        {4, "codigo=90001&caja=%20A-1%20", total(4, "6.5")},
        {4, "codigo=90001&caja=NINGUNA", total(4, "0")},
        {4, "codigo=-1&caja=A-1", total(0, "0", erroresJson(1, "Codigo incorrecto. "))},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.query);
        if (caso.estado) {
            sql("DELETE FROM ZQM00005 WHERE codigo = 90001;" +
                filas_reserva::estado(kReserva, *caso.estado));
        }
        // The fields come from the query string; the body is not read.
        const auto r = pedir("/getCantidadDeArticulosEnCaja", "codigo=5", "PDA9", caso.query);
        ASSERT_EQ(r.status, 200) << r.cuerpo;
        EXPECT_EQ(r.cuerpo, caso.esperado);
    }
}

PROBAR_EN_MOTORES(CajasReservaTest, kMotoresDemo);

}  // namespace
