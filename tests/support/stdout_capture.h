// Standard output captured into a string while a test looks at what a
// piece of the program prints.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace sondrik::testing {

// Standard output captured into a string while it lives.
class StdoutCapture {
  public:
    StdoutCapture() {
        std::fflush(stdout);
        _saved = dup(STDOUT_FILENO);
        _file = std::tmpfile();
        dup2(fileno(_file), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    std::string restore() {
        if (_saved >= 0) {
            std::fflush(stdout);
            dup2(_saved, STDOUT_FILENO);
            close(_saved);
            _saved = -1;
            std::rewind(_file);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, _file)) > 0) _text.append(buffer, n);
            std::fclose(_file);
        }
        return _text;
    }

  private:
    int _saved = -1;
    std::FILE* _file = nullptr;
    std::string _text;
};

}  // namespace sondrik::testing
