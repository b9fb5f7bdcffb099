#pragma once

#include <string>
#include <vector>

// The SQL text of a statement as a list of lines.
class TSqlLines {
  public:
    void Clear() { FLineas.clear(); }
    // Appends one line; it may itself hold line breaks (inside a string literal, for instance).
    void Add(const std::string& linea) { FLineas.push_back(linea); }
    // The statement: every line followed by a carriage return and a line feed.
    std::string Text() const {
        std::string texto;
        for (const std::string& linea : FLineas) {
            texto += linea;
            texto += "\r\n";
        }
        return texto;
    }
    int Count() const { return static_cast<int>(FLineas.size()); }
    // REQUIRES: 0 <= i < Count().
    std::string& operator[](int i) { return FLineas[static_cast<size_t>(i)]; }
    const std::string& operator[](int i) const { return FLineas[static_cast<size_t>(i)]; }
    auto begin() { return FLineas.begin(); }
    auto end() { return FLineas.end(); }
    auto begin() const { return FLineas.begin(); }
    auto end() const { return FLineas.end(); }
    bool operator==(const TSqlLines& otro) const = default;

  private:
    std::vector<std::string> FLineas;
};
