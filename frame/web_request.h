#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Name and value pairs in the order they arrived; looked up by name without
// regard to letter case, the first match winning.
class TCamposWeb {
  public:
    void agregar(std::string nombre, std::string valor);

    // The value of the first pair named `nombre`, or empty text.
    std::string valor(std::string_view nombre) const;
    bool contiene(std::string_view nombre) const;

    const std::vector<std::pair<std::string, std::string>>& pares() const { return FPares; }

  private:
    std::vector<std::pair<std::string, std::string>> FPares;
};

// The CGI variables a request is built from. Kept apart from the process
// environment so that one process can serve many requests.
using TEntornoCgi = std::map<std::string, std::string>;

// The variables of a "NAME=value" list ending in a null entry (a process environment, or the
// parameters of a FastCGI request); entries without "=" are left out. A name given twice keeps
// its first value, save HTTP_COOKIE, whose values are joined with "; ".
TEntornoCgi entornoDeVariables(const char* const* variables);

// Largest request body read; a bigger one is refused before any action runs.
constexpr std::size_t kCuerpoMaximo = std::size_t{1024} * 1024;
// Most of a refused body read and thrown away before the refusal is answered; a web server
// should refuse bodies this large itself.
constexpr std::size_t kDescarteMaximo = std::size_t{16} * 1024 * 1024;

// One HTTP request as the actions see it: the method, the path information,
// the query string fields, the form fields of the body and the cookies, all
// decoded to UTF-8. The body is read as Windows-1252 unless the request's
// content type declares charset=utf-8; the query string always is.
class TWebRequest {
  public:
    TWebRequest(const TEntornoCgi& entorno, std::string_view cuerpo);

    const std::string& method() const { return FMethod; }
    const std::string& pathInfo() const { return FPathInfo; }
    const std::string& contentType() const { return FContentType; }
    const TCamposWeb& queryFields() const { return FQueryFields; }
    const TCamposWeb& contentFields() const { return FContentFields; }
    const TCamposWeb& cookieFields() const { return FCookieFields; }
    // The Idempotency-Key request header (HTTP_IDEMPOTENCY_KEY) as it arrived; nothing when
    // the request has none.
    const std::optional<std::string>& claveIdempotencia() const { return FClaveIdempotencia; }

  private:
    std::string FMethod;
    std::string FPathInfo;
    std::string FContentType;
    TCamposWeb FQueryFields;
    TCamposWeb FContentFields;
    TCamposWeb FCookieFields;
    std::optional<std::string> FClaveIdempotencia;
};

// The answer: status 200 and "text/html" unless an action or the failure
// handling changes them. `content` is UTF-8; it is sent as Windows-1252.
struct TWebResponse {
    int status = 200;
    std::string contentType = "text/html";
    std::string content;
};

// The bytes of a CGI response: the Status line when the status is not 200,
// the Content-Type line, the X-Content-Type-Options and Content-Security-Policy lines that keep
// a browser from running anything in it, a blank line and the content in Windows-1252.
std::string respuestaCgi(const TWebResponse& respuesta);
