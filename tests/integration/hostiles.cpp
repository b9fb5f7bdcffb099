// The hostile values, the answer checks and the database photos of the
// hostile-requests tests.

#include "hostiles.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "base/codificacion.h"
#include "base/texto.h"
#include "frame/web_request.h"

namespace hostiles {

// Each entry has a name, the value as sent in the form and the UTF-8 text the program must read
// from it. With muestra only the six entries of the first list are returned. The case builders
// take entry [0] as the OR injection, so that one has to stay first.
std::vector<TTextoHostil> textosHostiles(bool muestra) {
    // Sent bytes are read as Windows-1252 and expected in UTF-8: in "%C3%28%FF%FE%80" the C3
    // becomes Ã, the 28 a parenthesis and the 80 the euro sign, E2 82 AC. The NUL entry gives its
    // length, 3, because a plain literal would end at the zero byte.
    std::vector<TTextoHostil> textos = {
        {"OR injection", "x%27+OR+%271%27%3D%271", "x' OR '1'='1"},
        {"statement separator", "x%27%3B+DELETE+FROM+ZQM00001%3B+--",
         "x'; DELETE FROM ZQM00001; --"},
        {"double quotes", "a%22b%22", "a\"b\""},
        {"backslash before a quote", "%5C%27", "\\'"},
        {"NUL", "a%00b", std::string("a\0b", 3)},
        {"invalid UTF-8", "%C3%28%FF%FE%80", "\xC3\x83(\xC3\xBF\xC3\xBE\xE2\x82\xAC"},
    };
    if (muestra) {
        return textos;
    }
    // Some rules are visible only here. Malformed escapes stay as they are, so "100%+%G1%4" reads
    // "100% %G1%4". Line breaks at the ends are dropped but inner ones stay. An escaped & belongs
    // to the value and starts no new field. Some literals are split in two because a hex escape
    // would otherwise take the letter after it as another digit.
    const std::vector<TTextoHostil> resto = {
        {"single quote", "O%27Brien", "O'Brien"},
        {"doubled quotes", "%27%27", "''"},
        {"backslashes", "a%5Cb%5C", "a\\b\\"},
        {"comment markers", "a--b%2F*c*%2F%23d", "a--b/*c*/#d"},
        {"concatenation", "%27%7C%7C%27x", "'||'x"},
        {"stray percent", "100%+%G1%4", "100% %G1%4"},
        {"undefined code page bytes", "%81%8D%9D", "\xC2\x81\xC2\x8D\xC2\x9D"},
        {"raw high bytes", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"inner line break", "a%0D%0Ab", "a\r\nb"},
        {"line breaks, tab and escape", "%0D%0Aa%1Bb%09c%0D%0A",
         "a\x1B"
         "b\tc"},
        {"markup and JSON", "%3C%2Fscript%3E%7B%22a%22%3A1%7D%5Cu0000",
         "</script>{\"a\":1}\\u0000"},
        {"a field inside the value", "a%26codigo%3D1%3D", "a&codigo=1="},
        {"accents", "Pe%F1a+%26+C%EDa",
         "Pe\xC3\xB1"
         "a & C\xC3\xAD"
         "a"},
        {"50 characters", std::string(50, 'x'), std::string(50, 'x')},
        {"51 characters", std::string(51, 'y'), std::string(51, 'y')},
        {"64 KiB", std::string(65536, 'z'), std::string(65536, 'z')},
    };
    textos.insert(textos.end(), resto.begin(), resto.end());
    return textos;
}

// Each entry has the text as sent, the integer it must give and the floating-point number it must
// give. The integer reading stops at the first character that does not fit, so 1e308 gives 1, and
// it is held within the int range, so 99999999999 gives INT_MAX. Text that is no number, such as
// nan, gives 0 in both.
std::vector<TNumeroHostil> numerosHostiles(bool muestra) {
    std::vector<TNumeroHostil> numeros = {
        {"1e308", 1, 1e308},
        {"nan", 0, 0},
        {"-0", 0, 0},
        {"99999999999", INT_MAX, 99999999999.0},
    };
    if (muestra) {
        return numeros;
    }
    // "%2B-1" arrives as "+-1", whose two signs make it no number, so it gives 0. The blanks
    // around "%201%20" are ignored. Hexadecimal is not accepted: 0x1A gives 0.
    const std::vector<TNumeroHostil> resto = {
        {"-1e308", 1, -1e308}, {"inf", 0, 0},         {"-99999999999", INT_MIN, -99999999999.0},
        {"0x1A", 0, 0},        {"1e-308", 1, 1e-308}, {"%2B-1", 0, 0},
        {"2.5", 2, 2.5},       {"%201%20", 1, 1},
    };
    numeros.insert(numeros.end(), resto.begin(), resto.end());
    return numeros;
}

// Each entry has a name, the Cookie header, the device the program must read from it and whether
// that device is registered. The value ends at the first semicolon, loses the blanks around it,
// keeps its quotes and is not percent-decoded; of two equal names the first counts. Hence "PDA1';
// DELETE ..." reads as "PDA1'". The hostile names that are registered must be accepted, so they
// travel on into the queries.
std::vector<TCookieHostil> cookiesHostiles() {
    return {
        {"quote, double quote and backslash", "dispositivo=O'Brien\"\\", "O'Brien\"\\", true},
        {"blanks around the value", "dispositivo= \tO'Brien\"\\ ", "O'Brien\"\\", true},
        {"comment markers", "dispositivo=PDA--/*x*/#", "PDA--/*x*/#", true},
        {"concatenation", "dispositivo='||'", "'||'", true},
        {"a Windows-1252 byte",
         "dispositivo=Pe\xF1"
         "a",
         "Pe\xC3\xB1"
         "a",
         true},
        {"repeated, the first registered", "dispositivo='||'; dispositivo=x' OR '1'='1", "'||'",
         true},
        {"OR injection", "dispositivo=x' OR '1'='1", "x' OR '1'='1", false},
        {"statement separator", "dispositivo=PDA1'; DELETE FROM ZQM00001; --", "PDA1'", false},
        {"repeated, the first unknown", "dispositivo=NOEXISTE; dispositivo=PDA1", "NOEXISTE",
         false},
        {"empty", "dispositivo=", "", false},
        {"name only", "dispositivo", "", false},
        {"quoted value", "dispositivo=\"PDA1\"", "\"PDA1\"", false},
        {"percent escapes, not decoded", "dispositivo=PDA%31", "PDA%31", false},
        {"64 KiB", "dispositivo=" + std::string(65536, 'd'), std::string(65536, 'd'), false},
    };
}

// Drops the NUL bytes, so that an expected value matches the stored one: the three bytes a, NUL, b
// become "ab".
std::string guardado(std::string_view leido) {
    std::string salida;
    for (const char c : leido) {
        if (c != '\0') {
            salida += c;
        }
    }
    return salida;
}

// Changes only the ASCII letters, whatever the locale. The bytes of a UTF-8 sequence lie outside
// a-z and pass unchanged.
std::string enMayusculas(std::string_view texto) {
    std::string salida(texto);
    for (char& c : salida) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return salida;
}

// Counts the characters of a UTF-8 text by skipping the continuation bytes, those whose top two
// bits are 10. "Peña" has five bytes and counts 4.
std::size_t caracteres(std::string_view texto) {
    std::size_t n = 0;
    for (const char c : texto) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Builds the statement that turns each lone line feed of a column into \r\n, and gives an empty
// string when the database is not SQLite. The names and the condition enter the SQL as they come,
// so they must be valid SQL text. It is meant to run once per row: a second run would put another
// carriage return before each line feed.
std::string retornosEnSqlite(bool sqlite, const std::string& tabla, const std::string& columna,
                             const std::string& donde) {
    if (!sqlite) {
        return "";
    }
    return "UPDATE " + tabla + " SET " + columna + " = replace(" + columna +
           ", char(10), char(13) || char(10)) WHERE " + donde + ";\n";
}

namespace {

// The error page of the frame: status 500 for a failure an action let
// through, 413 for a body over the limit.
std::string revisarPaginaDeError(const std::string& contentType, const std::string& cuerpo) {
    // Like the other checks here, it returns an empty string when all is well and otherwise the
    // reason.
    if (contentType != "text/html") {
        return "error page with Content-Type \"" + contentType + "\"";
    }
    if (!cuerpo.starts_with("<html>") || !cuerpo.ends_with("</html>")) {
        return "the error page is not an HTML page";
    }
    return "";
}

// Leaves the parsed document in r.json even when a later check fails, but sets r.codigo only once
// everything agrees.
std::string revisarJson(const std::string& cuerpo, TRespuestaRevisada& r) {
    // The body comes in Windows-1252 and the parser takes only UTF-8, hence the conversion. The
    // final false turns parse exceptions off: bad JSON gives a discarded value, tested on the next
    // line.
    r.json = nlohmann::json::parse(cp1252AUtf8(cuerpo), nullptr, false);
    if (r.json.is_discarded() || !r.json.is_object()) {
        return "the body is not a JSON object";
    }
    const auto& j = r.json;
    // Each contains must come before the access to the same member: reading an absent key through
    // a const json object is undefined.
    if (!j.contains("codigo") || !j["codigo"].is_number_integer() || !j.contains("detalle") ||
        !j["detalle"].is_string() || !j.contains("detener") || !j["detener"].is_boolean() ||
        !j.contains("redireccionar") || !j["redireccionar"].is_string()) {
        return "the error members are missing or of the wrong type";
    }
    const int codigo = j["codigo"].get<int>();
    // codigo 0 goes with detener false and an empty detalle; any other code needs detener true and
    // some text. A 404 with an empty detalle fails here, and so does a 0 with a message.
    if (j["detener"].get<bool>() != (codigo != 0) ||
        j["detalle"].get<std::string>().empty() != (codigo == 0)) {
        return "the error members do not agree with codigo " + std::to_string(codigo);
    }
    r.codigo = codigo;
    return "";
}

}  // namespace

TRespuestaRevisada revisar(const TRespuestaCgi& respuesta, bool texto) {
    TRespuestaRevisada r;
    if (respuesta.vencido) {
        r.falla = "the program did not end within the time limit";
        return r;
    }
    if (respuesta.codigoSalida != 0) {
        r.falla = "the program ended with exit code " + std::to_string(respuesta.codigoSalida) +
                  " (-1: a signal)";
        return r;
    }
    const std::size_t fin = respuesta.crudo.find("\r\n\r\n");
    if (fin == std::string::npos) {
        r.falla = "no blank line after the headers";
        return r;
    }
    std::string contentType;
    std::string status;
    std::string seguras;
    for (const std::string& linea : partirLineas(respuesta.crudo.substr(0, fin))) {
        const std::size_t dosPuntos = linea.find(": ");
        const std::string nombre = linea.substr(0, dosPuntos);
        if (dosPuntos == std::string::npos || nombre.empty() ||
            nombre.find_first_of(" \t\r\n") != std::string::npos) {
            r.falla = "malformed header line \"" + linea + "\"";
            return r;
        }
        const std::string valor = linea.substr(dosPuntos + 2);
        if (igualesSinCaso(nombre, "X-Content-Type-Options") ||
            igualesSinCaso(nombre, "Content-Security-Policy")) {
            seguras += linea + "\n";
            continue;
        }
        (igualesSinCaso(nombre, "Content-Type") ? contentType : status) = valor;
        if (!igualesSinCaso(nombre, "Content-Type") && !igualesSinCaso(nombre, "Status")) {
            r.falla = "unexpected header \"" + nombre + "\"";
            return r;
        }
    }
    // Whatever a browser that opens the answer would make of it, it runs nothing in it.
    if (seguras !=
        "X-Content-Type-Options: nosniff\n"
        "Content-Security-Policy: default-src 'none'; sandbox\n") {
        r.falla = "not the headers that keep a browser from running the answer: " + seguras;
        return r;
    }
    if (contentType.empty()) {
        r.falla = "no Content-Type header";
        return r;
    }
    r.status = status.empty() ? 200 : std::atoi(status.c_str());
    const std::string cuerpo = respuesta.crudo.substr(fin + 4);
    if (r.status == 500 || r.status == 413) {
        r.falla = revisarPaginaDeError(contentType, cuerpo);
    } else if (r.status != 200 || !status.empty()) {
        r.falla = "unexpected status line \"" + status + "\"";
    } else if (texto) {
        r.falla = cuerpo.starts_with("Probando ") ? "" : "not the plain-text answer";
    } else if (contentType != "text/html") {
        r.falla = "JSON answer with Content-Type \"" + contentType + "\"";
    } else {
        r.falla = revisarJson(cuerpo, r);
    }
    return r;
}

// The set is in capitals and the name is converted before the search, since databases differ in
// the case in which they report table names.
bool escritaPorLosProgramas(const std::string& tabla) {
    static const std::set<std::string> kEscritas = {
        "ZQM00002", "ZQM00003", "ZQM00005", "ZQM00006", "ZQM00010",
        "ZQM00011", "ZQM00014", "ZQM00040", "ZQM00041", "TABLESUPDATE"};
    return kEscritas.count(enMayusculas(tabla)) > 0;
}

// Compares two photos, each a map from table to rows written as text. The rows must be sorted,
// because set_difference requires it. Repeated rows count: three equal rows before and two after
// give one removed. An updated row shows up as one removed and one added.
TCambios cambiosEntre(const TFoto& antes, const TFoto& despues) {
    // Stands for the rows of a table that one photo lacks. Being a const vector like the map's own
    // values, it lets the conditional below bind a reference without copying the rows.
    static const std::vector<std::string> kNinguna;
    std::set<std::string> tablas;
    for (const auto& [tabla, filas] : antes) {
        tablas.insert(tabla);
    }
    for (const auto& [tabla, filas] : despues) {
        tablas.insert(tabla);
    }
    TCambios cambios;
    for (const std::string& tabla : tablas) {
        const auto a = antes.find(tabla);
        const auto d = despues.find(tabla);
        const auto& filasAntes = a == antes.end() ? kNinguna : a->second;
        const auto& filasDespues = d == despues.end() ? kNinguna : d->second;
        TCambio cambio;
        std::set_difference(filasAntes.begin(), filasAntes.end(), filasDespues.begin(),
                            filasDespues.end(), std::back_inserter(cambio.quitadas));
        std::set_difference(filasDespues.begin(), filasDespues.end(), filasAntes.begin(),
                            filasAntes.end(), std::back_inserter(cambio.agregadas));
        // A table present in only one photo counts as a change even if it has no rows.
        const bool nueva = a == antes.end() || d == despues.end();
        if (nueva || !cambio.quitadas.empty() || !cambio.agregadas.empty()) {
            // Only changed tables are entered, so an empty result means an unchanged database;
            // sinCambios relies on that.
            cambios.emplace(tabla, std::move(cambio));
        }
    }
    return cambios;
}

std::string describir(const TCambios& cambios) {
    std::string texto;
    for (const auto& [tabla, cambio] : cambios) {
        texto += tabla + ": " + std::to_string(cambio.quitadas.size()) + " rows removed, " +
                 std::to_string(cambio.agregadas.size()) + " added";
        for (const auto& fila : cambio.quitadas) {
            // Rows may hold values of 64 KiB, so the report shows only their first 120 bytes.
            texto += "\n  - " + fila.substr(0, 120);
        }
        for (const auto& fila : cambio.agregadas) {
            texto += "\n  + " + fila.substr(0, 120);
        }
        texto += "\n";
    }
    return texto;
}

// Splits a row at the vertical bars and gives at most cuantas columns, fewer if the row has fewer.
// From "7|3|C1" with 2 it gives "7" and "3". Bars inside later columns do no harm, since the
// search has stopped by then.
std::vector<std::string> columnas(const std::string& fila, std::size_t cuantas) {
    std::vector<std::string> salida;
    std::size_t inicio = 0;
    while (salida.size() < cuantas) {
        const std::size_t fin = fila.find('|', inicio);
        salida.push_back(fila.substr(inicio, fin - inicio));
        if (fin == std::string::npos) {
            break;
        }
        inicio = fin + 1;
    }
    return salida;
}

// Returns null if the table did not change. The pointer leads into cambios and is valid only while
// that map lives. The scan ignores case, which a plain map lookup would not do.
const TCambio* cambioDe(const TCambios& cambios, const std::string& tabla) {
    for (const auto& [nombre, cambio] : cambios) {
        if (igualesSinCaso(nombre, tabla)) {
            return &cambio;
        }
    }
    return nullptr;
}

// tablas must be in capitals, because the changed names are converted before the search. Updates
// are refused along with deletions: an updated row also counts as a removed one.
std::string soloAgregadasEn(const TCambios& cambios, const std::set<std::string>& tablas) {
    for (const auto& [tabla, cambio] : cambios) {
        if (tablas.count(enMayusculas(tabla)) == 0 || !cambio.quitadas.empty()) {
            return "changes beyond the rows this request may add:\n" + describir(cambios);
        }
    }
    return "";
}

// Checks that a removal took exactly the pending picks of that box and device. pendientes maps
// each order number to its box and device; with corresponde false nothing may be removed. With 1 →
// (C1, PDA1) and 2 → (C2, PDA1), removing box C1 must take row 1 only, after which pendientes
// keeps 2. On failure pendientes stays as it was.
std::string revisarBorrado(const TCambios& cambios, const std::string& tabla, int documento,
                           TPendientes& pendientes, bool corresponde, const std::string& caja,
                           const std::string& dispositivo) {
    std::set<int> esperadas;
    for (const auto& [orden, fila] : pendientes) {
        if (corresponde && fila.first == caja && fila.second == dispositivo) {
            esperadas.insert(orden);
        }
    }
    std::set<int> quitadas;
    for (const auto& [nombre, cambio] : cambios) {
        // Any change in another table, or an added row in this one, is already more than a
        // removal.
        if (!igualesSinCaso(nombre, tabla) || !cambio.agregadas.empty()) {
            return "a removal changed more than picks:\n" + describir(cambios);
        }
        for (const auto& fila : cambio.quitadas) {
            // The first two columns must be the document and the order number; the second has to
            // be numeric, or std::stoi throws.
            const auto clave = columnas(fila, 2);
            if (clave[0] != std::to_string(documento)) {
                return "a removal took rows of another document:\n" + describir(cambios);
            }
            quitadas.insert(std::stoi(clave[1]));
        }
    }
    // Comparing the sets finds both a pick that was left behind and one taken from another box or
    // device.
    if (quitadas != esperadas) {
        return "removed " + std::to_string(quitadas.size()) + " rows, expected " +
               std::to_string(esperadas.size()) + ":\n" + describir(cambios);
    }
    // The removed picks leave the list so that the next removal in the same test expects only what
    // remains.
    for (const int orden : quitadas) {
        pendientes.erase(orden);
    }
    return "";
}

// No change in ZQM00040 is fine. If there is one, exactly one row must have been added and it must
// name this device. The bars on both sides keep PDA1 from matching PDA10. Removed rows are not
// looked at, since replacing the operation produces one. The message ends in "; " so that other
// text can follow it.
std::string revisarOperacion(const TCambios& cambios, const std::string& dispositivo) {
    const TCambio* operacion = cambioDe(cambios, "ZQM00040");
    if (operacion != nullptr &&
        (operacion->agregadas.size() != 1 ||
         operacion->agregadas[0].find("|" + dispositivo + "|") == std::string::npos)) {
        return "device operation of another device; ";
    }
    return "";
}

std::string sinCambios(const TCambios& cambios) {
    return cambios.empty() ? "" : "the database changed:\n" + describir(cambios);
}

// The check given to the reading cases. It allows nothing but new rows in ZQM00041 whose last
// three columns are 0; changing an existing row fails, because the old one counts as removed.
std::string soloContadores(const TCambios& cambios) {
    for (const auto& [tabla, cambio] : cambios) {
        const bool contadores =
            igualesSinCaso(tabla, "ZQM00041") && cambio.quitadas.empty() &&
            std::all_of(cambio.agregadas.begin(), cambio.agregadas.end(),
                        [](const std::string& fila) { return fila.ends_with("|0|0|0"); });
        if (!contadores) {
            return "the database changed beyond the per-client counters:\n" + describir(cambios);
        }
    }
    return "";
}

// Joins the fields as name=value with & between them and encodes nothing: values must come already
// percent-encoded. The builders below use this to slip raw bytes and extra fields into a request.
std::string cuerpo(const TCampos& campos) {
    std::string texto;
    for (const auto& [nombre, valor] : campos) {
        texto += (texto.empty() ? "" : "&") + nombre + "=" + valor;
    }
    return texto;
}

// Takes the fields by value, so the caller's list stays as it was. The first field of that exact
// name keeps its place and gets the new value; if there is none, the field goes at the end.
TCampos con(TCampos campos, const std::string& nombre, const std::string& valor) {
    for (auto& [n, v] : campos) {
        if (n == nombre) {
            v = valor;
            return campos;
        }
    }
    campos.emplace_back(nombre, valor);
    return campos;
}

// The fields travel in the body; get below puts the same text in the query and leaves the body at
// its default.
TPeticion post(const std::string& ruta, const TCampos& campos, const std::string& cookies) {
    return {.ruta = ruta, .cuerpo = cuerpo(campos), .cookies = cookies};
}

TPeticion get(const std::string& ruta, const TCampos& campos, const std::string& cookies) {
    return {.metodo = "GET", .ruta = ruta, .query = cuerpo(campos), .cookies = cookies};
}

// The tolerance is relative to b above 1 and absolute below it: for b = 1000 it is 0.000001, for b
// = 0 it is 1e-9. So 1e-308 equals 0 here, and NaN equals nothing.
bool mismoNumero(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

// The device names a test has to register before it sends these cookies. Two of them appear in two
// entries each, so the six registered entries give four names.
std::set<std::string> dispositivosHostiles() {
    std::set<std::string> nombres;
    for (const auto& c : cookiesHostiles()) {
        if (c.registrado) {
            nombres.insert(c.dispositivo);
        }
    }
    return nombres;
}

// The flag of the cookie decides the expected outcome: a registered device must be accepted, and
// any other refused with code 401. The database check goes into the case either way.
TCaso casoDeCookie(const std::string& nombre, TPeticion peticion, const TCookieHostil& cookie,
                   std::function<std::string(const TCambios&)> revisar) {
    return {nombre + " cookie: " + cookie.nombre, std::move(peticion),
            cookie.registrado ? TResultado::Acepta : TResultado::Rechaza,
            cookie.registrado ? std::set<int>{} : std::set<int>{401}, std::move(revisar)};
}

// Cases for what the frame does with any saving action: cookies, repeated fields, charset and body
// size. base must be a valid request for box C1, since the cases that leave the box alone expect
// C1. guardaCon makes the database check for a given box and device.
std::vector<TCaso> casosDelMarco(const std::string& ruta, const TCampos& base,
                                 const std::string& dispositivo, bool columnaCorta,
                                 const TRevisarCaja& guardaCon) {
    std::vector<TCaso> casos;
    for (const auto& c : cookiesHostiles()) {
        casos.push_back(
            casoDeCookie("", post(ruta, base, c.cabecera), c, guardaCon("C1", c.dispositivo)));
    }
    const std::string cookie = "dispositivo=" + dispositivo;
    const auto guarda = [&](const std::string& caja) { return guardaCon(caja, dispositivo); };
    const TTextoHostil inyeccion = textosHostiles()[0];
    const std::string valido = cuerpo(base);
    // Takes the body as text because con replaces a field and so cannot repeat one.
    const auto repetido = [&](const std::string& nombre, const std::string& cuerpoPedido,
                              const std::string& caja) {
        casos.push_back({"repeated " + nombre,
                         {.ruta = ruta, .cuerpo = cuerpoPedido, .cookies = cookie},
                         TResultado::Acepta,
                         {},
                         guarda(caja)});
    };
    // Of two equal fields the first counts. The plain box first must save C1; the hostile one
    // first must save its decoded text.
    repetido("caja, the first plain", valido + "&caja=" + inyeccion.enviado, "C1");
    repetido("caja, the first hostile", "caja=" + inyeccion.enviado + "&" + valido,
             inyeccion.leido);
    // Were the last value used, codigo would be 0 here and the request refused, as the CODIGO=0
    // case below shows.
    repetido("codigo, then 0", valido + "&codigo=0", "C1");
    repetido("cantidad and unidades, then 1e308", valido + "&cantidad=1e308&unidades=1e308", "C1");
    // The capital name sent first must win over the later codigo, so field names match without
    // regard to case. The zero is then refused with code 1.
    casos.push_back({"repeated CODIGO=0 first",
                     {.ruta = ruta, .cuerpo = "CODIGO=0&" + valido, .cookies = cookie},
                     TResultado::Rechaza,
                     {1}});
    // Declared UTF-8: valid sequences decode, invalid bytes read as Windows-1252.
    for (const auto& [enviado, leido] : {std::pair<std::string, std::string>{"%C3%B1", "\xC3\xB1"},
                                         {"%C3%28%FF", "\xC3\x83(\xC3\xBF"}}) {
        // "%C3%B1" is a valid sequence and gives ñ. In "%C3%28%FF" the C3 has no continuation
        // byte, so it reads as Ã and the FF as ÿ.
        casos.push_back({"UTF-8 body, caja " + enviado,
                         {.ruta = ruta,
                          .cuerpo = cuerpo(con(base, "caja", enviado)),
                          .cookies = cookie,
                          .tipoContenido = "application/x-www-form-urlencoded; charset=utf-8"},
                         TResultado::Acepta,
                         {},
                         guarda(leido)});
    }
    // A body of exactly the limit is read; one byte more is refused by the frame.
    const std::string relleno(kCuerpoMaximo - cuerpo(con(base, "caja", "")).size(), 'k');
    // The filler has the length that the other fields leave free, so the body measures exactly
    // kCuerpoMaximo bytes. base itself has to be shorter than that, or the subtraction would wrap
    // around.
    const std::string alLimite = cuerpo(con(base, "caja", relleno));
    // A body at the limit always gets past the frame. Whether the action accepts it depends on the
    // box column: a short one must refuse the long value with code 400.
    casos.push_back({"body at the limit",
                     {.ruta = ruta, .cuerpo = alLimite, .cookies = cookie},
                     columnaCorta ? TResultado::Rechaza : TResultado::Acepta,
                     columnaCorta ? std::set<int>{400} : std::set<int>{},
                     guarda(relleno)});
    casos.push_back({"body past the limit",
                     {.ruta = ruta, .cuerpo = alLimite + "k", .cookies = cookie},
                     TResultado::Demasiado});
    return casos;
}

// Cases for actions that only read. Each one spoils a single field or the cookie and leaves the
// rest of the base request valid, so a failure points to one value. All of them end in
// soloContadores.
std::vector<TCaso> casosDeLectura(const std::vector<TAccionLectura>& acciones,
                                  const std::string& cookie) {
    std::vector<TCaso> casos;
    for (const auto& a : acciones) {
        // Holds a by reference, so it may be used only within this turn of the loop.
        const auto pedido = [&a](const TCampos& campos, const std::string& cookies) {
            return a.query ? get(a.ruta, campos, cookies) : post(a.ruta, campos, cookies);
        };
        const auto agregar = [&](const std::string& campo, const std::string& nombre,
                                 const std::string& valor, TResultado resultado) {
            casos.push_back({a.ruta + " " + campo + ": " + nombre,
                             pedido(con(a.base, campo, valor), cookie),
                             resultado,
                             {},
                             soloContadores});
        };
        // In numeric fields any outcome is admitted, since a number cut to its range may or may
        // not suit the action; what is judged is that the database stays unchanged. In text fields
        // a hostile value is just a value, and the request must be accepted.
        for (const auto& campo : a.numeros) {
            for (const auto& n : numerosHostiles(true)) {
                agregar(campo, n.enviado, n.enviado, TResultado::Cualquiera);
            }
            agregar(campo, "OR injection", textosHostiles()[0].enviado, TResultado::Cualquiera);
        }
        for (const auto& campo : a.textos) {
            for (const auto& t : textosHostiles(true)) {
                agregar(campo, t.nombre, t.enviado, TResultado::Acepta);
            }
        }
        // Picks one registered device and two that are refused. They are chosen by name, so
        // renaming an entry in cookiesHostiles would silently drop its cases here.
        for (const auto& c : cookiesHostiles()) {
            if (c.nombre == "quote, double quote and backslash" || c.nombre == "OR injection" ||
                c.nombre == "statement separator") {
                casos.push_back(
                    casoDeCookie(a.ruta, pedido(a.base, c.cabecera), c, soloContadores));
            }
        }
    }
    return casos;
}

// Cases for the orderBy field. nombreA is the plain value among the first five, and the last
// member of the case is true for the other four. All five must be accepted and leave the tables
// alone.
std::vector<TCaso> casosDeOrden(const std::string& ruta, const TCampos& base,
                                const std::string& cookie) {
    std::vector<TCaso> casos;
    for (const std::string& valor :
         {std::string("nombreA"), std::string("codigo%3B+DROP+TABLE+ZQM00006"),
          std::string("codigo%2C%28SELECT+1%29"), std::string("codigo+desc+--"),
          std::string(65, 'x')}) {
        // The title takes 30 characters at most, which keeps the 65-character value from filling
        // the test output.
        casos.push_back({"orderBy " + valor.substr(0, 30),
                         post(ruta, con(base, "orderBy", valor), cookie),
                         TResultado::Acepta,
                         {},
                         soloContadores,
                         valor != "nombreA"});
    }
    // These two look like column names but do not work as such, so the failure may come from the
    // database itself; admite500 allows the error page for them.
    for (const std::string valor : {"no_such_column", "select"}) {
        TCaso caso{"orderBy " + valor,
                   post(ruta, con(base, "orderBy", valor), cookie),
                   TResultado::Cualquiera,
                   {},
                   soloContadores};
        caso.admite500 = true;
        casos.push_back(std::move(caso));
    }
    return casos;
}

// Cases for the actions that remove picks. borrado makes the database check from the code,
// article, box and device that the program should have read, so each hostile value is passed in
// its decoded form.
std::vector<TCaso> casosDeBorrado(const std::string& ruta, const TCampos& base, int codigo,
                                  int articulo, const std::string& dispositivo,
                                  const TRevisarBorrado& borrado) {
    const std::string cookie = "dispositivo=" + dispositivo;
    std::vector<TCaso> casos;
    for (const auto& t : textosHostiles()) {
        // The box is compared with stored values, hence guardado: the "a%00b" entry must act on
        // box "ab".
        casos.push_back({"caja: " + t.nombre,
                         post(ruta, con(base, "caja", t.enviado), cookie),
                         TResultado::Acepta,
                         {},
                         borrado(codigo, articulo, guardado(t.leido), dispositivo)});
    }
    // None of the sample texts begins with a digit, so as numbers they read as 0 and the request
    // has to be refused. Either of the two codes will do.
    for (const auto& t : textosHostiles(true)) {
        for (const std::string campo : {"codigo", "articuloCodigo"}) {
            casos.push_back({campo + ": " + t.nombre,
                             post(ruta, con(base, campo, t.enviado), cookie),
                             TResultado::Rechaza,
                             {1, 4}});
        }
    }
    // Here the check receives the integer the program reads: "1e308" must act as document 1 and
    // never on another. The outcome is left open because that number may or may not name existing
    // picks.
    for (const auto& n : numerosHostiles(true)) {
        casos.push_back({"codigo: " + n.enviado,
                         post(ruta, con(base, "codigo", n.enviado), cookie),
                         TResultado::Cualquiera,
                         {},
                         borrado(n.entero, articulo, "C1", dispositivo)});
        casos.push_back({"articuloCodigo: " + n.enviado,
                         post(ruta, con(base, "articuloCodigo", n.enviado), cookie),
                         TResultado::Cualquiera,
                         {},
                         borrado(codigo, n.entero, "C1", dispositivo)});
    }
    for (const auto& c : cookiesHostiles()) {
        casos.push_back(casoDeCookie("", post(ruta, base, c.cabecera), c,
                                     borrado(codigo, articulo, "C1", c.dispositivo)));
    }
    // The value brings its own "&caja=", which cuerpo passes on unencoded, so the request carries
    // the field twice. The first one, C1, must decide what is removed.
    casos.push_back(
        {"repeated caja, the first plain",
         post(ruta, con(base, "caja", "C1&caja=" + textosHostiles()[0].enviado), cookie),
         TResultado::Acepta,
         {},
         borrado(codigo, articulo, "C1", dispositivo)});
    return casos;
}

}  // namespace hostiles

// Must be called from inside a running test: outside one current_test_info gives null. The figures
// go to the test output under the name of the test, flushed at once so they survive a later crash,
// and then to escribirCifras.
void escribirCifrasDePrueba(const TCifras& cifras) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::cout << "[ cifras   ] " << info->test_suite_name() << "." << info->name() << "\n"
              << "peticiones " << cifras.peticiones << "\n"
              << "entradas_hostiles " << cifras.entradasHostiles << "\n"
              << "filas_revisadas " << cifras.filasRevisadas << "\n"
              << "violaciones " << cifras.violaciones << "\n"
              << std::flush;
    escribirCifras(cifras);
}
