/*
 * Checks that an instant is split into the right local date and time fields, down to the
 * millisecond. The result depends on the process-wide TZ variable, so the fixture saves it before
 * a test and restores it afterwards. Within the test, the zone of a row must be set before the
 * instant is converted.
 */
#include "base/hora_local.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The broken-down fields of instants in a time zone set for the test.
class HoraLocal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            FZonaOriginal = tz;
        }
    }
    void TearDown() override {
        if (FZonaOriginal) {
            setenv("TZ", FZonaOriginal->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void zona(const char* tz) {
        setenv("TZ", tz, 1);
        // The C library may keep using the zone it read earlier until tzset() runs.
        tzset();
    }
    static std::chrono::system_clock::time_point instante(std::chrono::sys_days dia, int hora,
                                                          int minuto, int segundo, int ms) {
        using namespace std::chrono;
        return dia + hours(hora) + minutes(minuto) + seconds(segundo) + milliseconds(ms);
    }

  private:
    // Empty when TZ was not set at the start; TearDown then removes the variable, since an empty
    // TZ is not the same as none.
    std::optional<std::string> FZonaOriginal;
};

TEST_F(HoraLocal, FieldsOfAnInstant) {
    using namespace std::chrono;
    struct Caso {
        // In a POSIX zone string the number is what must be added to local time to reach UTC, so
        // "<-03>3" turns 01:00 into 22:00 of the previous day.
        const char* tz;
        system_clock::time_point instante;
        THoraLocal hora;
    };
    const Caso casos[] = {
        {"UTC", instante(year{2021} / 3 / 4, 5, 6, 7, 89), {2021, 3, 4, 5, 6, 7, 89}},
        {"UTC", instante(year{2020} / 12 / 31, 23, 59, 59, 999), {2020, 12, 31, 23, 59, 59, 999}},
        // Three hours behind: the day before.
        {"<-03>3", instante(year{2024} / 1 / 1, 1, 0, 0, 5), {2023, 12, 31, 22, 0, 0, 5}},
        // Before 1970 the millisecond is still the one at or before the instant.
        {"UTC", instante(year{1970} / 1 / 1, 0, 0, 0, -1), {1969, 12, 31, 23, 59, 59, 999}},
    };
    for (const Caso& c : casos) {
        zona(c.tz);
        const THoraLocal h = horaLocal(c.instante);
        SCOPED_TRACE(c.tz);
        EXPECT_EQ(c.hora.anio, h.anio);
        EXPECT_EQ(c.hora.mes, h.mes);
        EXPECT_EQ(c.hora.dia, h.dia);
        EXPECT_EQ(c.hora.hora, h.hora);
        EXPECT_EQ(c.hora.minuto, h.minuto);
        EXPECT_EQ(c.hora.segundo, h.segundo);
        EXPECT_EQ(c.hora.milisegundo, h.milisegundo);
    }
}

}  // namespace
