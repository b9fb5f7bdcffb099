#pragma once

// Requests to the remote data service, the access kind BdWebData: every connect, query and
// statement goes as a small XML document posted over HTTP or HTTPS, and the service answers in
// XML (or, for statements, with any text).

#include <memory>
#include <string>

#include "dataaccess/lineas_sql.h"

class THttpsClient;

// What a request asks of the service. The ordinal values are fixed: do not reorder.
enum TDBAction : int {
    DbConnect = 0,  // "CONNECT"
    DbActive = 1,   // "ACTIVE": run a query, answer its columns and rows
    DbExecSql = 2,  // "EXECSQL": run a statement, answer any text
};

// The request builder of one connection. Every request carries the alias, user and password;
// nothing ties one request to the next but the cookies the service sets, which its client keeps
// and sends back. Not copyable.
class TDBRequest {
  public:
    // Makes no client yet: the first Execute does (and reads the proxy settings then).
    TDBRequest();
    ~TDBRequest();
    TDBRequest(const TDBRequest&) = delete;
    TDBRequest& operator=(const TDBRequest&) = delete;

    // The request document of `Operacion`: the lines "<xml>", "<Alias>...</Alias>",
    // "<Username>...</Username>", "<Password>...</Password>", "<Action>CONNECT|ACTIVE|EXECSQL
    // </Action>" (without the break), "<Query>" + CodificarSentencia(Query.Text()) + "</Query>"
    // and "</xml>", each followed by a carriage return and a line feed, no XML declaration. The
    // alias, user and password are escaped as XML character data, every character beyond ASCII
    // as a numeric reference, so the whole document is ASCII and the service reads them back
    // unchanged; control characters other than tab, carriage return and line feed, which XML
    // cannot carry, and bytes that are not UTF-8 become "?".
    std::string CreateRequest(TDBAction Operacion) const;

    // Posts document `Ms` to Host and returns the answer's body (empty when nothing came back:
    // the exchange failed, or Host is empty). Never throws for a failed exchange.
    std::string Execute(const std::string& Ms);
    // The HTTP status of the last Execute; 0 when it got no answer.
    int EstadoHttp() const { return FEstadoHttp; }
    // Whether the last Execute got an answer whose status is not a success (2xx): the service
    // failed, and its body is an error page rather than an answer.
    bool FalloHttp() const { return FEstadoHttp != 0 && (FEstadoHttp < 200 || FEstadoHttp > 299); }

    // The statement `sentencia` (UTF-8) as the service reads it:
    //  1. "$" becomes "&#036;", and every character U+00A0 to U+00FF except U+00AD becomes
    //     "&#" + its three-digit code + ";" ("ñ" gives "&#241;");
    //  2. every character that Windows-1252 cannot hold becomes "?" ("日" gives "?", "€" stays);
    //  3. form-encoded: ASCII letters and digits, ! $ ' ( ) * - . _ and @ stay, a blank becomes
    //     "+", every other character becomes "%" and two upper-case hexadecimal digits for each
    //     byte of its UTF-8 form (a line break gives %0D%0A). A byte that is not part of valid
    //     UTF-8 is sent as "?" ("%3F").
    // The result holds only ASCII characters.
    static std::string CodificarSentencia(const std::string& sentencia);

    // "CONNECT", "ACTIVE" or "EXECSQL".
    static const char* PalabraAccion(TDBAction Operacion);

    // The HTTP client of the requests, made on first use.
    THttpsClient& Pag();

    std::string Alias;     // alias of the database at the service
    std::string UserName;  // user
    std::string Password;  // password
    std::string Host;      // full address of the service (scheme, host, path)
    TSqlLines Query;       // the statement to send

  private:
    std::unique_ptr<THttpsClient> FPag;
    int FEstadoHttp = 0;
};
