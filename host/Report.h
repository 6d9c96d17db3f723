#pragma once
// Messages about bad input and script errors, on standard error. Problems
// are counted, so that the program can end with a non-zero status; warnings
// are not.

#include <string>

namespace host {

class Report {
  public:
    // Writes "olvane-host: where: what" as one line. where may be empty.
    void problem(const std::string& where, const std::string& what);
    // Writes "olvane-host: where: warning: what" as one line.
    void warning(const std::string& where, const std::string& what);
    int problems() const noexcept { return problems_; }
    // Counts problems told through another Report, whose lines were kept
    // and written later (--jobs).
    void addProblems(int count) noexcept { problems_ += count; }

  private:
    int problems_ = 0;
};

}  // namespace host
