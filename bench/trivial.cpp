// A trivial C++ CGI program: it answers a fixed text and ends. What starting any C++ program
// costs, the reference of the programs' quick check "GET /ingresos/default" in the benchmark
// suite (scripts/bench.sh).

#include <iostream>

int main() {
    std::cout << "Content-Type: text/html\r\n\r\nProbando /\r\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
}
