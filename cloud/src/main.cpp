// kinmap-cloud: the stand-in cloud backend. The one exception filter of the program is here.
#include <iostream>
#include <string>
#include <vector>

#include "config.hpp"
#include "crypto.hpp"
#include "server.hpp"

// Parses the arguments after the program name and exits with 2 on a bad configuration, printing
// the usage text, or with 0 after printing help. It then initialises crypto, exiting with 1 on
// failure. Next it runs either the email confirmation path or the server and returns that code.
// Any std::exception escaping these steps is reported as fatal with exit code 1.
int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        auto config = kinmap::cloud::parse_config(args);
        if (!config) {
            std::cerr << "kinmap-cloud: " << config.error().message << "\n" << kinmap::cloud::usage_text();
            return 2;
        }
        if (config->show_help) {
            std::cout << kinmap::cloud::usage_text();
            return 0;
        }
        if (auto ready = kinmap::cloud::init_crypto(); !ready) {
            std::cerr << "kinmap-cloud: " << ready.error().message << "\n";
            return 1;
        }
        if (config->confirm_email) return kinmap::cloud::run_confirm(config.value());
        return kinmap::cloud::run_server(config.value());
    } catch (const std::exception& error) {
        std::cerr << "kinmap-cloud: fatal: " << error.what() << "\n";
        return 1;
    }
}
