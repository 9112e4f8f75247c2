/*
 * Tries the worker roles first, so a worker process exits without starting the application.
 */
#include <string>
#include <vector>

#include "qm/app/application.hpp"
#include "qm/app/roles.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    if (auto code = qm::app::run_worker_role(args))
        return *code;
    return qm::app::run_application(argc, argv);
}
