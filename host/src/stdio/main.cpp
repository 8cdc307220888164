// kinmap-sql-bridge: the host's command dispatcher on standard input and output, so the web data
// layer's tests and tools run against the real bridge code. Requests run one at a time, so the
// replies come in request order, one for every line (a blank line gets an error reply too).
// End of input closes every database and ends the program.
#include <cstdio>
#include <iostream>
#include <string>

#include "dispatch/dispatcher.hpp"
#include "stdio/line_protocol.hpp"

int main() {
    std::ios::sync_with_stdio(false);
    auto dispatcher = kinmap::host::Dispatcher::create();
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << kinmap::host::answer_request_line(*dispatcher, line) << '\n' << std::flush;
    }
    dispatcher->close_all();
    return 0;
}
